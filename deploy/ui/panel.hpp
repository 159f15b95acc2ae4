#pragma once

#include "finalcut.hpp"

#include <string>

namespace qlx::deploy::ui {

// A rectangle with a border and a title: the frame of a form or a pane.
// It takes no focus; widgets placed over it are its siblings, so the page
// keeps one flat focus order.
class Panel : public finalcut::FWidget {
public:
    explicit Panel(finalcut::FWidget* parent, std::string title = {});

    void setColours(finalcut::FColor foreground, finalcut::FColor background);
    void setBorderShown(bool shown);

    finalcut::FColor foreground() const { return foreground_; }
    finalcut::FColor background() const { return background_; }

protected:
    void draw() override;
    bool borderShown() const { return borderShown_; }

private:
    std::string title_;
    finalcut::FColor foreground_;
    finalcut::FColor background_;
    bool borderShown_ = true;
};

}  // namespace qlx::deploy::ui
