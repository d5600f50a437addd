/*
 * Puts three buttons in a row for making a program, putting a changed one back and deleting one of
 * the learner's own. A click goes to an asking function that puts the question and does the work;
 * the callback for the finished work runs only when that function reports success. Each click ends
 * in update(), even one that was answered with no, so the buttons fit what is shown afterwards.
 */
#include "programs/learner_buttons.h"

#include "base/button.h"
#include "programs/program_dialogs.h"
#include "programs/shown_program.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace studio {

LearnerButtons::LearnerButtons(const LearnerStore& store, ShownProgram& shown, QWidget* parent)
    : QWidget(parent), store_(store), shown_(shown),
      new_(makeButton(this, QStringLiteral("new"), QStringLiteral("新建"), QStringLiteral("新建一个自己的程序"))),
      revert_(makeButton(this, QStringLiteral("revert"), QStringLiteral("还原"),
                         QStringLiteral("把改过的程序还原成原来的样子"))),
      delete_(makeButton(this, QStringLiteral("delete"), QStringLiteral("删除"), QStringLiteral("删除这个自己的程序"))) {
    // What a screen reader says of them.
    new_->setAccessibleDescription(QStringLiteral("做一个自己的新程序"));
    delete_->setAccessibleDescription(QStringLiteral("删除一个自己的程序"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new_);
    layout->addWidget(revert_);
    layout->addWidget(delete_);

    connect(new_, &QPushButton::clicked, this, [this] {
        if (const auto name = newProgramAsked(this, store_); name && onCreated)
            onCreated(*name);
        update();
    });
    connect(revert_, &QPushButton::clicked, this, [this] {
        if (revertAsked(this, shown_) && onReverted)
            onReverted();
        update();
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        // A copy, taken before the question: deleteAsked can make shown_ forget the program, and
        // onDeleted needs its name after that.
        const QString name = shown_.ownProgram();
        const auto deleting = [this, &name] {
            if (onDeleting)
                onDeleting(name);
        };
        if (deleteAsked(this, shown_, store_, name, deleting) && onDeleted)
            onDeleted(name);
        update();
    });
    update();
}

void LearnerButtons::update() {
    revert_->setEnabled(shown_.isChanged());
    delete_->setEnabled(!shown_.ownProgram().isEmpty());
}

} // namespace studio
