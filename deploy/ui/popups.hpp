#pragma once

#include "finalcut.hpp"
#include "styled_text.hpp"

#include <string>

namespace qlx::deploy::ui {

// A modal window centred in a 3 by 3 grid whose middle cell takes 6 of 8
// parts of the screen's width and height; it follows terminal resizes.
// Escape closes it; Ctrl+C leaves the program from here too.
class Popup : public finalcut::FDialog {
public:
    Popup(finalcut::FWidget* parent, const std::string& title);

    using finalcut::FDialog::done;
    // Shows the pop-up and waits until it closes.
    ResultCode run();

    void onKeyPress(finalcut::FKeyEvent* event) override;
    void onShow(finalcut::FShowEvent* event) override;

protected:
    void initLayout() override;
    void adjustSize() override;
    // Places the content in a client area of the given size.
    virtual void layoutContent(std::size_t width, std::size_t height) = 0;

private:
    void placeOnScreen();
    bool running_ = false;  // the content exists only once the derived class is built
};

// A titled pop-up of coloured, wrapped text; Enter or Escape closes it.
void showTextPopup(finalcut::FWidget* parent, const std::string& title, StyledText text);

// The error pop-up: "OOPS!" above the message, with one OK button.
void showErrorPopup(finalcut::FWidget* parent, const std::string& message);

// The deploy confirmation: the summary with Deploy and Cancel; true for Deploy.
bool confirmDeploy(finalcut::FWidget* parent, const std::string& summary);

}  // namespace qlx::deploy::ui
