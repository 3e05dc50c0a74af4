/*
 * Lays out the daily report as aligned text. The label columns are built from the stock table at
 * compile time, once for the holdings and once for the prices, and printing only adds the numbers
 * from the state. The whole report is gathered in one text and handed to the stream at the end.
 */
#include "market/report.hpp"

#include <array>
#include <ostream>

#include "console/console.hpp"
#include "market/stock_table.hpp"

namespace market {

namespace {

constexpr std::size_t LABEL_WIDTH = 14;

constexpr bool labels_fit() {
  for (std::size_t slot = 0; slot < STOCK_COUNT; ++slot) {
    const std::size_t digits = slot + 1 < 10 ? 1 : 2;
    // The 2 is for the dot and the colon, and the last column is kept free for the closing
    // character: "1.Microsoft:" takes 1 + 9 + 2 = 12 of the 13 columns left.
    if (digits + STOCKS[slot].name.size() + 2 > LABEL_WIDTH - 1) {
      return false;
    }
  }
  return true;
}
static_assert(labels_fit(), "every label keeps at least one space before the \"$\"");

using Label = std::array<char, LABEL_WIDTH>;

// "3.Nintendo:", padded with spaces to the label width and ending in `last`. Built once, at
// compile time.
constexpr std::array<Label, STOCK_COUNT> make_labels(char last) {
  std::array<Label, STOCK_COUNT> labels{};
  for (std::size_t slot = 0; slot < STOCK_COUNT; ++slot) {
    Label& label = labels[slot];
    label.fill(' ');
    std::size_t at = 0;
    const std::size_t number = slot + 1;
    if (number >= 10) {
      label[at++] = static_cast<char>('0' + number / 10);
    }
    label[at++] = static_cast<char>('0' + number % 10);
    label[at++] = '.';
    for (const char c : STOCKS[slot].name) {
      label[at++] = c;
    }
    label[at] = ':';
    // Written after the fill, so the spaces between the colon and this column remain.
    label.back() = last;
  }
  return labels;
}

constexpr auto HOLDINGS_LABELS = make_labels(' ');
constexpr auto PRICE_LABELS = make_labels('$');  // the holdings label with a "$" in its last column

// The view points into the label, so the label must outlive it, as the constants above do.
std::string_view text_of(const Label& label) { return {label.data(), label.size()}; }

}  // namespace

void print_report(const game::GameState& state, std::ostream& out) {
  console::Text text;
  text << "You have $" << console::decimal(state.money) << '\n';
  if (state.monthlyPay > 0) {
    text << "You are being paid $" << console::decimal(state.monthlyPay) << " a month.\n";
  }
  text << "You Owe $" << console::decimal(state.loanOwed) << " for you loan.\n"
       << "You have the following stock:\n";
  for (std::size_t slot = 0; slot < STOCK_COUNT; ++slot) {
    text << text_of(HOLDINGS_LABELS[slot]) << console::decimal(state.stock_num[slot]) << '\n';
  }
  text << "\nThe prices of stock today are as follows:\n";
  for (std::size_t slot = 0; slot < STOCK_COUNT; ++slot) {
    const std::int32_t price = state.stock_cost[slot];
    text << text_of(PRICE_LABELS[slot]) << console::decimal(price) << "  ";
    // Pads so that the sign of the change stands in one column for every price below 10000.
    const std::size_t padding = price < 10 ? 3 : price < 100 ? 2 : price < 1000 ? 1 : 0;
    // A price of 45 gets 2 spaces, filling the four columns that 1200 fills alone. The padding
    // must not exceed the three spaces of the literal.
    text << std::string_view("   ", padding);
    console::print_change(text, state.stock_change_cost[slot]);
    text << console::decimal(state.stock_change_cost[slot]) << '\n';
  }
  text.write_to(out);
}

}  // namespace market
