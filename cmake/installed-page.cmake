# cmake -DIN=PAGE -DOUT=FILE -DLAYOUT=debian|zip -P installed-page.cmake: writes a Markdown page as
# a package installs it, its links to the project's other files renamed as the package names
# them, so that they lead somewhere once installed.
#
# - debian: pages are compressed, so `doc/saves.md` is `doc/saves.md.gz`; the licence is the
#   copyright file.
# - zip: the README, the licence and the changelog end in .txt, so that a double click opens them.
file(READ "${IN}" text)
# Only relative links: a target with no scheme, not just an anchor.
set(link "\\]\\(([^):#]+)")
if(LAYOUT STREQUAL "debian")
  string(REGEX REPLACE "${link}\\.md([#)])" "](\\1.md.gz\\2" text "${text}")
  string(REGEX REPLACE "\\]\\(((\\.\\./)?)LICENSE\\)" "](\\1copyright)" text "${text}")
elseif(LAYOUT STREQUAL "zip")
  string(REGEX REPLACE "\\]\\(((\\.\\./)?)(README|CHANGELOG)\\.md([#)])" "](\\1\\3.txt\\4" text
                       "${text}")
  string(REGEX REPLACE "\\]\\(((\\.\\./)?)LICENSE\\)" "](\\1LICENSE.txt)" text "${text}")
else()
  message(FATAL_ERROR "LAYOUT is debian or zip, not '${LAYOUT}'")
endif()
file(WRITE "${OUT}" "${text}")
