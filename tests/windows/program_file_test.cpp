// What Windows reads from the game's program file before it runs it: the name and version shown
// in its properties, the manifest, and the oldest Windows it asks for.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path GAME = STOCKGAME_BINARY;

std::wstring version_text(const std::vector<char>& info, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  // 0409 is US English and 04B0 is code page 1200, Unicode; strings stored under another language
  // or code page are not found.
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) == 0 ||
      value == nullptr) {
    return L"<none>";
  }
  // The length counts the closing null: "stockgame" gives 10, and 9 characters are kept.
  return std::wstring(value, length > 0 ? length - 1 : 0);
}

TEST(ProgramFile, ShowsTheGamesNameAndVersion) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(GAME.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource";
  std::vector<char> info(size);
  ASSERT_NE(GetFileVersionInfoW(GAME.c_str(), 0, size, info.data()), 0);

  // Widens the version one char at a time, which suits ASCII only; the -1 leaves out the literal's
  // closing null.
  const std::wstring version(STOCKGAME_VERSION, STOCKGAME_VERSION + sizeof STOCKGAME_VERSION - 1);
  EXPECT_EQ(version_text(info, L"ProductName"), L"stockgame");
  EXPECT_EQ(version_text(info, L"ProductVersion"), version);
  EXPECT_EQ(version_text(info, L"FileVersion"), version);
  EXPECT_EQ(version_text(info, L"OriginalFilename"), L"stockgame.exe");

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_NE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length), 0);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST(ProgramFile, HasAManifestForWindows10And11WithLongPaths) {
  // Mapped as data, the program's resources can be read without running its code or loading its
  // imports.
  const HMODULE game = LoadLibraryExW(GAME.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(game, nullptr);
  const HRSRC found = FindResourceW(game, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no manifest";
  const auto* text = static_cast<const char*>(LockResource(LoadResource(game, found)));
  // Resource data has no closing null, so its size sets the length. The copy must come before
  // FreeLibrary, which unmaps `text`.
  const std::string manifest(text, SizeofResource(game, found));
  FreeLibrary(game);

  EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
            std::string::npos);
  // Starting at the `>` lets the opening tag carry any attributes, such as a namespace.
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
}

// Vista (6.0) is the oldest Windows that has every call the game makes.
TEST(ProgramFile, AsksForWindowsVistaOrLater) {
  std::ifstream file(GAME, std::ios::binary);
  IMAGE_DOS_HEADER dos{};
  file.read(reinterpret_cast<char*>(&dos), sizeof dos);
  // If the file can't be opened or is empty, `dos` stays zero and the test stops here, before
  // `e_lfanew` is used as the offset of the next header.
  ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  IMAGE_NT_HEADERS64 nt{};
  file.seekg(dos.e_lfanew);
  file.read(reinterpret_cast<char*>(&nt), sizeof nt);
  ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);
  // These are exact matches, so a build asking for 6.1 fails as well as one asking for 5.2.
  EXPECT_EQ(nt.OptionalHeader.MajorSubsystemVersion, 6);
  EXPECT_EQ(nt.OptionalHeader.MinorSubsystemVersion, 0);
  EXPECT_EQ(nt.OptionalHeader.MajorOperatingSystemVersion, 6);
}

}  // namespace
