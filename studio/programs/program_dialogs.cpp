/*
 * Asks the learner before programs are made, put back or deleted, and before text is lost. The
 * smaller functions put one question and return the answer; the ones named Asked join a question
 * to the work behind it and return success only when that work was done, having shown a warning
 * themselves if it failed. Edits to the program concerned are saved before a revert or delete is
 * asked about, and the question mentions them only when that saving failed. Each box blocks its
 * caller until it is closed.
 */
#include "programs/program_dialogs.h"

#include "programs/catalogue.h"
#include "programs/learner_store.h"
#include "programs/shown_program.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace studio {

namespace {

bool confirm(QWidget* parent, const QString& title, const QString& text, const QString& yes) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    // A name is shown as written: a "<b>" in it is no markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* go = box.addButton(yes, QMessageBox::AcceptRole);
    // Enter keeps what there is: losing work takes a click on the button.
    box.setDefaultButton(box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
    box.exec();
    // Esc and closing the box end here too, as a no, because only the yes button counts.
    return box.clickedButton() == go;
}

void warn(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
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
    // The field starts empty and textChanged has not fired yet, so the button is turned off by
    // hand, while the label gives the limit in place of a complaint.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(prompt);
    layout->addWidget(name);
    layout->addWidget(reason);
    layout->addWidget(buttons);

    // Read once, since takenNames lists the folders on disk and the check runs at every change of
    // the text. The slots use it by reference, which holds because exec returns before this
    // function ends.
    const QStringList taken = store.takenNames();
    QObject::connect(name, &QLineEdit::textChanged, &dialog, [&](const QString& text) {
        const QString why = whyNameRefused(text, taken);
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
    // Stored composed, as the store makes it.
    return name->text().normalized(QString::NormalizationForm_C);
}

namespace {

QString unsavedToo(bool unsaved) {
    return unsaved ? QStringLiteral("\n编辑器里还没保存的修改也会一起丢掉。") : QString();
}

} // namespace

bool confirmRevert(QWidget* parent, const QString& program, bool unsaved) {
    return confirm(parent, QStringLiteral("还原"),
                   QStringLiteral("把“%1”还原成原来的样子吗？你的修改都会丢掉。").arg(program) + unsavedToo(unsaved),
                   QStringLiteral("还原"));
}

bool confirmDelete(QWidget* parent, const QString& program, bool unsaved) {
    return confirm(parent, QStringLiteral("删除"),
                   QStringLiteral("删除你的程序“%1”吗？它的文件夹和里面的一切都会删掉。").arg(program) + unsavedToo(unsaved),
                   QStringLiteral("删除"));
}

UnsavedChoice askUnsaved(QWidget* parent, const QString& file, const QString& why) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("没有保存"),
                    QStringLiteral("“%1”的修改没能保存：\n%2\n\n不保存的话，这些修改就丢了。").arg(file, why),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* again = box.addButton(QStringLiteral("再保存一次"), QMessageBox::AcceptRole);
    QPushButton* drop = box.addButton(QStringLiteral("不保存，丢掉修改"), QMessageBox::DestructiveRole);
    QPushButton* stay = box.addButton(QStringLiteral("留下"), QMessageBox::RejectRole);
    // Enter tries again and Esc stays: dropping the work takes a click.
    box.setDefaultButton(again);
    box.setEscapeButton(stay);
    box.exec();
    if (box.clickedButton() == again)
        return UnsavedChoice::SaveAgain;
    // Whatever is not a click on drop or again counts as staying, the answer that loses nothing.
    return box.clickedButton() == drop ? UnsavedChoice::Drop : UnsavedChoice::Stay;
}

WhichText askWhichText(QWidget* parent, const QString& file) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("文件在别处改过了"),
                    QStringLiteral("“%1”在磁盘上被别的程序改过了，这里也有还没保存的修改。\n"
                                   "要留下哪一份？没选的那一份会另存在它旁边，不会丢。")
                        .arg(file),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* mine = box.addButton(QStringLiteral("留下我的"), QMessageBox::AcceptRole);
    QPushButton* theirs = box.addButton(QStringLiteral("用磁盘上的"), QMessageBox::RejectRole);
    box.setDefaultButton(mine);
    // theirs has the reject role and would be taken for Esc by itself; set here, Esc and closing
    // the box keep the learner's text.
    box.setEscapeButton(mine);
    box.exec();
    return box.clickedButton() == theirs ? WhichText::Theirs : WhichText::Mine;
}

std::optional<QString> newProgramAsked(QWidget* parent, const LearnerStore& store) {
    const std::optional<QString> name = askProgramName(parent, store);
    if (!name)
        return std::nullopt;
    QString error;
    // create checks the name again, against the folders as they are now: they can have changed
    // while the dialog stood open. The name returned is the composed one, so isOwn finds it by
    // exact match.
    if (!store.create(*name, &error)) {
        warn(parent, QStringLiteral("新建程序"), error);
        return std::nullopt;
    }
    return name;
}

bool revertAsked(QWidget* parent, ShownProgram& shown) {
    if (!shown.program() || !shown.isChanged())
        return false;
    // save() is tried before the question shows, so after a no the edits are on disk already if it
    // worked. Without unsaved edits it is not called, and the extra sentence stays out.
    if (!confirmRevert(parent, QString::fromUtf8(shown.program()->executable), shown.hasUnsavedEdits() && !shown.save()))
        return false;
    if (!shown.revert()) {
        // The text stays in the editor, as it was.
        warn(parent, QStringLiteral("还原"), shown.lastError());
        return false;
    }
    return true;
}

bool deleteAsked(QWidget* parent, ShownProgram& shown, const LearnerStore& store, const QString& name,
                 const std::function<void()>& agreed) {
    // An empty name ends here as well, so with no own program shown nothing is asked.
    if (!store.isOwn(name))
        return false;
    // Saved first, as on any move; what could not be saved is named in the question.
    const bool unsaved = shown.ownProgram() == name && shown.hasUnsavedEdits() && !shown.save();
    // Edits to a program other than name are neither saved nor mentioned.
    if (!confirmDelete(parent, name, unsaved))
        return false;
    // Runs after the yes and before the files go. The removal can still fail, so this call means
    // about to be deleted; only the true at the end means deleted.
    if (agreed)
        agreed();
    QString error;
    if (!store.remove(name, &error)) {
        // Not deleted: what is shown of it stays, saved or not.
        warn(parent, QStringLiteral("删除"), error);
        return false;
    }
    // Gone, so its text goes too: saving it would bring the program back.
    if (shown.ownProgram() == name)
        shown.forget();
    return true;
}

} // namespace studio
