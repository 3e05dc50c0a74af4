// The page's view beside the terminal (web/main.js): its account line and chart are told each
// account and record the game shows, and draw them as they are, working out no rule of their own.
// Under Node, and on a page whose host has no view, these calls do nothing.
#include "game/watcher.hpp"

#include <emscripten.h>

#include <array>
#include <cstddef>
#include <string>

// clang-format off
// The account's figures in the order web/main.js reads them (viewAccount there).
EM_JS(void, host_view_account, (const double* figures, int count), {
  if (Module.host.view) {
    Module.host.view.account(Array.from(HEAPF64.subarray(figures >> 3, (figures >> 3) + count)));
  }
});

EM_JS(void, host_view_record, (double score, const char* name, double days), {
  if (Module.host.view) {
    Module.host.view.record({score, name: UTF8ToString(name), days});
  }
});

EM_JS(void, host_view_notice, (), {
  if (Module.host.view && Module.host.view.notice) {
    Module.host.view.notice();
  }
});

// The stocks' names, a line each, in the order the game numbers them.
EM_JS(void, host_view_stocks, (const char* names), {
  if (Module.host.view) {
    Module.host.view.stocks(UTF8ToString(names).split('\n'));
  }
});
// clang-format on

namespace game {

namespace {

class PageWatcher final : public Watcher {
 public:
  PageWatcher() {
    std::string names;
    for (const market::StockInfo& stock : market::STOCKS) {
      names += (names.empty() ? "" : "\n") + std::string(stock.name);
    }
    host_view_stocks(names.c_str());
  }

  void account(const Account& now) override {
    constexpr std::size_t STOCKS = market::STOCK_COUNT;
    std::array<double, 11 + 3 * STOCKS> figures{};
    std::size_t at = 0;
    for (const double figure : {static_cast<double>(now.moment), static_cast<double>(now.day),
                                static_cast<double>(now.monthDay), static_cast<double>(now.month),
                                static_cast<double>(now.year), static_cast<double>(now.money),
                                static_cast<double>(now.loanOwed),
                                static_cast<double>(now.monthlyPay), static_cast<double>(now.score),
                                static_cast<double>(now.worth), now.crashed ? 1.0 : 0.0}) {
      figures[at++] = figure;
    }
    for (const PerStock* row : {&now.prices, &now.changes, &now.held}) {
      for (const std::int32_t figure : *row) {
        figures[at++] = figure;
      }
    }
    host_view_account(figures.data(), static_cast<int>(figures.size()));
  }

  void record(const Record& now) override {
    host_view_record(now.score, now.name.c_str(), now.days);
  }

  void high_score_notice() override { host_view_notice(); }
};

}  // namespace

std::unique_ptr<Watcher> make_system_watcher() { return std::make_unique<PageWatcher>(); }

}  // namespace game
