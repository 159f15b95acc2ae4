#pragma once

#include "finalcut.hpp"

#include <functional>
#include <utility>

namespace qlx::deploy::ui {

// Decides on a key before the widget does; returns true when it used the key.
using KeyRouter = std::function<bool(finalcut::FKey)>;

// A widget whose page sees every key first. FINAL CUT hands keys to the
// focused widget and only then to its parents, and moves focus on Tab
// itself; pages with their own focus order (forms, arrow keys as Tab) and
// page-wide keys (F1, F5, Ctrl+C) need the first look.
template <typename Widget>
class Routed : public Widget {
public:
    using Widget::Widget;

    void setKeyRouter(KeyRouter router) { router_ = std::move(router); }

    void onKeyPress(finalcut::FKeyEvent* event) override
    {
        // FINAL CUT delivers a burst of keys (fast typing, a paste, a test
        // driver) to the widget that had the focus when the burst began. Once
        // an earlier key of the burst has moved the focus on, pass the rest on.
        auto* focused = finalcut::FWidget::getFocusWidget();
        if (!this->hasFocus() && focused != nullptr && focused != this) {
            finalcut::FApplication::sendEvent(focused, event);
            event->accept();  // handled there, Tab included: no second focus move here
            return;
        }
        if (router_ && router_(event->key())) {
            event->accept();
            return;
        }
        Widget::onKeyPress(event);
    }

private:
    KeyRouter router_;
};

}  // namespace qlx::deploy::ui
