/*
 * Asks the learner before programs are created, reverted or deleted, and then has the work done.
 * Small modal dialogs collect a name or a yes; the functions ending in Asked join them to
 * LearnerStore and SourcePane. They return a name or true only when the work was done, so
 * cancelling and failing look alike to the caller.
 */
#include "program_dialogs.h"

#include "catalogue.h"
#include "learner_store.h"
#include "source_pane.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace launcher {

namespace {

// True only when the yes button was clicked; Cancel, Escape and closing the window all give false.
bool confirm(QWidget* parent, const QString& title, const QString& text, const QString& yes) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QPushButton* go = box.addButton(yes, QMessageBox::AcceptRole);
    // Enter keeps what there is: losing work takes a click on the button.
    box.setDefaultButton(box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
    box.exec();
    return box.clickedButton() == go;
}

} // namespace

std::optional<QString> askProgramName(QWidget* parent, const LearnerStore& store) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("新建程序"));
    auto* prompt = new QLabel(QStringLiteral("新程序的名字："), &dialog);
    auto* name = new QLineEdit(&dialog);
    name->setObjectName(QStringLiteral("name"));
    auto* reason = new QLabel(QStringLiteral("最多 %1 个字符。").arg(kMaxNameLength), &dialog);
    reason->setObjectName(QStringLiteral("reason"));
    reason->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("新建"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // The field starts empty and textChanged has not fired yet, so the button must start out
    // disabled.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(prompt);
    layout->addWidget(name);
    layout->addWidget(reason);
    layout->addWidget(buttons);

    // Read once, before the dialog runs; each keystroke is then checked without going to the disk.
    // The lambdas may capture locals by reference because exec() returns before these go out of
    // scope.
    const QStringList taken = store.takenNames();
    QObject::connect(name, &QLineEdit::textChanged, &dialog, [&](const QString& text) {
        const QString why = whyNameRefused(text, taken);
        // An acceptable name has an empty reason, which also clears the hint about the length.
        reason->setText(why);
        buttons->button(QDialogButtonBox::Ok)->setEnabled(why.isEmpty());
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // Enter in the field comes here too, with the button disabled.
        if (whyNameRefused(name->text(), taken).isEmpty())
            dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Needs no trimming, since names with blanks at either end were refused above.
    return name->text();
}

bool confirmRevert(QWidget* parent, const QString& program) {
    return confirm(parent, QStringLiteral("还原"),
                   QStringLiteral("把“%1”还原成原来的样子吗？你的修改都会丢掉。").arg(program),
                   QStringLiteral("还原"));
}

bool confirmDelete(QWidget* parent, const QString& program) {
    return confirm(parent, QStringLiteral("删除"),
                   QStringLiteral("删除你的程序“%1”吗？它的文件夹和里面的一切都会删掉。").arg(program),
                   QStringLiteral("删除"));
}

// A failure to create is shown here, so the caller need not report an empty result.
std::optional<QString> newProgramAsked(QWidget* parent, const LearnerStore& store) {
    const std::optional<QString> name = askProgramName(parent, store);
    if (!name)
        return std::nullopt;
    QString error;
    if (!store.create(*name, &error)) {
        QMessageBox::warning(parent, QStringLiteral("新建程序"), error);
        return std::nullopt;
    }
    return name;
}

// Asks only when there is a changed catalogue program to lose; for one's own programs isChanged()
// is false.
bool revertAsked(SourcePane& pane) {
    if (!pane.program() || !pane.isChanged())
        return false;
    if (!confirmRevert(&pane, QString::fromUtf8(pane.program()->executable)))
        return false;
    return pane.revert();
}

// agreed runs after the learner says yes and before anything is removed, which lets the caller let
// go of the program first.
bool deleteAsked(SourcePane& pane, const QString& name, const std::function<void()>& agreed) {
    if (!pane.store().isOwn(name) || !confirmDelete(&pane, name))
        return false;
    if (agreed)
        agreed();
    // Shown, it is saved as it goes; then it goes.
    if (pane.ownProgram() == name)
        pane.showProgram(nullptr);
    // The pane must have left the program by now: an edit still waiting in it would otherwise be
    // saved to a path whose folder is gone.
    QString error;
    if (!pane.store().remove(name, &error)) {
        QMessageBox::warning(&pane, QStringLiteral("删除"), error);
        return false;
    }
    return true;
}

} // namespace launcher
