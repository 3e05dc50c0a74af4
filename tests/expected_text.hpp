// What the player is expected to see, written out once for every test that compares screens.
#pragma once

#include <string>

// The numbers come as text and are inserted unchanged. Blanks before the line ends belong to the
// expected text, and it stops right after >> with no newline.
inline std::string welcome_text(const std::string& score, const std::string& name,
                                const std::string& days) {
  return "Welcome to the stock broking game! \n"
         "Programmed by Taviquen. \n"
         "\n"
         "The highest score is $" +
         score + ", acheived by " + name + " In " + days +
         " days.\n"
         "\n"
         "If you haven't already done so, it would be very advantageous for you to \n"
         "Maximize this window.\n"
         "\n"
         "Press <space> to continue. \n"
         ">>";
}

// The ampersands are literal characters on the screen.
inline const std::string MENU =
    "Would you like to &Buy, &Sell, &Loan, &High Score save,or &Pass?\n>>";
// Its closing newline puts the repeated menu on a line of its own.
inline const std::string INVALID = "Invalid entry. Please try again\n";
inline const std::string END_OF_DAY = "Press space bar to continue.\n";
