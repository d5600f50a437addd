#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace studio {

class LearnerStore;
class ShownProgram;

// 新建, 还原 and 删除 for the program shown, each asking first.
class LearnerButtons : public QWidget {
public:
    LearnerButtons(const LearnerStore& store, ShownProgram& shown, QWidget* parent = nullptr);

    QPushButton* newButton() const { return new_; }
    QPushButton* revertButton() const { return revert_; }
    QPushButton* deleteButton() const { return delete_; }

    // Enables the buttons for what is shown now.
    void update();

    // A program of one's own is about to be removed: the learner said yes.
    std::function<void(const QString& name)> onDeleting;
    // After a program of one's own was made or removed, and after a built-in one was put back.
    std::function<void(const QString& name)> onCreated;
    std::function<void(const QString& name)> onDeleted;
    std::function<void()> onReverted;

private:
    const LearnerStore& store_;
    ShownProgram& shown_;
    QPushButton* new_;
    QPushButton* revert_;
    QPushButton* delete_;
};

} // namespace studio
