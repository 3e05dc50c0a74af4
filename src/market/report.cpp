#include "market/report.hpp"

#include <ostream>
#include <string>

#include "console/console.hpp"
#include "market/stock_table.hpp"

namespace market {

namespace {

constexpr std::size_t LABEL_WIDTH = 14;

// "3.Nintendo:", padded with spaces to the label width.
std::string holdings_label(std::size_t slot) {
  std::string label = std::to_string(slot + 1) + '.' + std::string(STOCKS[slot].name) + ':';
  label.resize(LABEL_WIDTH, ' ');
  return label;
}

// The holdings label with a "$" in its last column.
std::string price_label(std::size_t slot) {
  std::string label = holdings_label(slot);
  label.back() = '$';
  return label;
}

constexpr bool labels_fit() {
  for (std::size_t slot = 0; slot < STOCK_COUNT; ++slot) {
    const std::size_t digits = slot + 1 < 10 ? 1 : 2;
    if (digits + STOCKS[slot].name.size() + 2 > LABEL_WIDTH - 1) {
      return false;
    }
  }
  return true;
}
static_assert(labels_fit(), "every label keeps at least one space before the \"$\"");

}  // namespace

void print_report(const game::GameState& state, std::ostream& out) {
  out << "You have $" << state.money;
  console::end_line(out);
  if (state.monthlyPay > 0) {
    out << "You are being paid $" << state.monthlyPay << " a month.";
    console::end_line(out);
  }
  out << "You Owe $" << state.loanOwed << " for you loan.";
  console::end_line(out);
  out << "You have the following stock:";
  console::end_line(out);
  for (std::size_t slot = 0; slot < STOCK_COUNT; ++slot) {
    out << holdings_label(slot) << state.stock_num[slot];
    console::end_line(out);
  }
  console::end_line(out);
  out << "The prices of stock today are as follows:";
  console::end_line(out);
  for (std::size_t slot = 0; slot < STOCK_COUNT; ++slot) {
    const std::int32_t price = state.stock_cost[slot];
    // Pads so that the sign of the change stands in one column for every price below 10000.
    out << price_label(slot) << price << "  ";
    if (price < 1000) {
      out << ' ';
    }
    if (price < 100) {
      out << ' ';
    }
    if (price < 10) {
      out << ' ';
    }
    console::print_change(out, state.stock_change_cost[slot]);
    out << state.stock_change_cost[slot];
    console::end_line(out);
  }
}

}  // namespace market
