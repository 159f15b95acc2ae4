#pragma once

#include "finalcut.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qlx::deploy::ui {

// One node of the folder browser's tree.
struct TreeNode {
    std::string name;
    bool isDir = false;
    std::filesystem::path refPath;  // empty for the "System" root
    bool selectable = true;
    bool expanded = false;
    std::vector<std::unique_ptr<TreeNode>> children;

    TreeNode& addChild(std::string childName, bool childIsDir, std::filesystem::path path, bool childSelectable);
};

// A scrolling tree: folders in one colour, files in another, unselectable
// entries greyed and skipped by the cursor. Enter or a click selects the
// node under the cursor; what selecting means is up to the owner.
class FolderTree : public finalcut::FWidget {
public:
    explicit FolderTree(finalcut::FWidget* parent);

    // Replaces the whole tree and puts the cursor on the root.
    void setRoot(std::unique_ptr<TreeNode> root);
    void setSelectedHandler(std::function<void(TreeNode&)> selected);
    // Call after changing nodes so the rows are laid out again.
    void refresh();

    void onKeyPress(finalcut::FKeyEvent* event) override;
    void onMouseDown(finalcut::FMouseEvent* event) override;
    void onWheel(finalcut::FWheelEvent* event) override;
    void onFocusIn(finalcut::FFocusEvent* event) override;
    void onFocusOut(finalcut::FFocusEvent* event) override;

protected:
    void draw() override;

private:
    struct Row {
        TreeNode* node;
        std::size_t depth;
    };
    void collectRows(TreeNode& node, std::size_t depth);
    void moveCursor(int step);
    void keepCursorVisible();

    std::unique_ptr<TreeNode> root_;
    std::vector<Row> rows_;
    std::size_t cursor_ = 0;
    std::size_t firstRow_ = 0;
    std::function<void(TreeNode&)> selected_;
};

}  // namespace qlx::deploy::ui
