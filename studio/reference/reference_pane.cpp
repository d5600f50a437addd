/*
 * Shows the reference's pages in a text browser and moves between them by entries such as
 * "TextBox.html#Text". F1 in the source, the help button and the index button all end in showUrl;
 * the browser then gets the page's text through loadResource, and its sourceChanged signal sets
 * the title. The browser's source is the one record of the entry on show, and it counts only while
 * the pane is not hidden.
 */
#include "reference/reference_pane.h"

#include "base/button.h"
#include "reference/reference.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QVBoxLayout>

namespace studio {

ReferenceBrowser::ReferenceBrowser(const Reference& reference, QWidget* parent)
    : QTextBrowser(parent), reference_(reference) {
    setOpenLinks(true);
    setOpenExternalLinks(false);
}

// Only the last segment of the path counts: "a/TextBox.html" asks the reference for
// "TextBox.html". A name it has no page for gives empty text and falls through to the invalid
// QVariant.
QVariant ReferenceBrowser::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::HtmlResource) {
        const QString page = reference_.html(name.path().section(u'/', -1));
        if (!page.isEmpty())
            return page;
    }
    // Nothing else is fetched: no file, no network.
    return QVariant();
}

// A null reference means the studio's own. Whichever is used is kept by reference and must outlive
// the pane; it is also declared before browser_, whose construction needs it.
ReferencePane::ReferencePane(QWidget* parent, const Reference* reference)
    : QWidget(parent), reference_(reference ? *reference : Reference::studio()), title_(new QLabel(this)),
      back_(makeButton(this, QStringLiteral("referenceBack"), QStringLiteral("后退"), QStringLiteral("回到前一页"))),
      index_(makeButton(this, QStringLiteral("referenceIndex"), QStringLiteral("目录"), QStringLiteral("参考的目录"))),
      close_(makeButton(this, QStringLiteral("referenceClose"), QStringLiteral("关闭"), QStringLiteral("关上参考 (Esc)"))),
      browser_(new ReferenceBrowser(reference_, this)) {
    setObjectName(QStringLiteral("reference"));
    title_->setTextFormat(Qt::PlainText);
    // A long title is cut short and does not force the bar wider.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    browser_->setObjectName(QStringLiteral("referencePage"));
    // It takes the width its column has; it never widens the column.
    browser_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    setMinimumWidth(0);

    auto* bar = new QHBoxLayout;
    bar->addWidget(title_, 1);
    bar->addWidget(back_);
    bar->addWidget(index_);
    bar->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(browser_, 1);

    setAccessibleName(QStringLiteral("参考窗格"));
    setAccessibleDescription(QStringLiteral("控件种类、属性、事件和服务的说明；Esc 关上"));
    browser_->setAccessibleName(QStringLiteral("参考"));
    // Read by its text, the page's title.
    title_->setAccessibleDescription(QStringLiteral("参考里这一页的标题"));

    connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QPushButton::setEnabled);
    connect(index_, &QPushButton::clicked, this, [this] { showIndex(); });
    connect(close_, &QPushButton::clicked, this, [this] { dismiss(); });
    // Links and the back button change the source without showUrl, so the title is set here for
    // them too. path() leaves the anchor out.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        const QString title = reference_.title(url.path());
        title_->setText(title);
        browser_->setAccessibleDescription(title);
    });
    // F1 again where the focus is in the pane closes it (Esc is the window's:
    // it closes the pane and goes back into the source).
    auto* again = new QShortcut(QKeySequence(Qt::Key_F1), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(again, &QShortcut::activated, this, [this] { dismiss(); });
    back_->setEnabled(false);
    hide();
}

void ReferencePane::followSource(QPlainTextEdit* editor) {
    editor_ = editor;
    // Fires only with the focus in the editor itself, so it does not clash with the pane's own F1.
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), editor, nullptr, nullptr, Qt::WidgetShortcut);
    connect(key, &QShortcut::activated, this, [this] {
        const QString entry = reference_.entryAt(editor_->toPlainText(), editor_->textCursor().position());
        // The same key on the word whose entry shows closes it again.
        if (!isHidden() && !entry.isEmpty() && entry == shownEntry())
            dismiss();
        else
            showEntry(entry);
    });
}

QPushButton* ReferencePane::makeHelpButton(QWidget* parent) {
    QPushButton* help = makeButton(parent, QStringLiteral("help"), QStringLiteral("帮助"),
                                   QStringLiteral("打开参考：控件、事件和服务的说明；在源代码的一个词上按 F1 看它的说明"));
    connect(help, &QPushButton::clicked, this, [this] { showIndex(); });
    return help;
}

void ReferencePane::showEntry(const QString& entry) {
    showUrl(QUrl(entry.isEmpty() ? Reference::indexPage() : entry));
}

void ReferencePane::showIndex() {
    showEntry(QString());
}

// Without an anchor the page stays where setSource put it.
void ReferencePane::showUrl(const QUrl& url) {
    show();
    browser_->setSource(url);
    if (url.hasFragment())
        browser_->scrollToAnchor(url.fragment());
}

void ReferencePane::dismiss() {
    if (isHidden())
        return;
    // Asked before hide(), which takes the focus out of the pane. Focus that was elsewhere is left
    // alone.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    // What it showed is no longer there to read.
    browser_->setAccessibleDescription(QString());
    title_->clear();
    if (hadFocus && editor_)
        editor_->setFocus();
    // Called last, with the pane hidden and shownEntry() already empty; a dismiss while hidden
    // returns earlier and never gets here.
    if (onClosed)
        onClosed();
}

// Has to match the form entryAt gives, since F1 in the source compares the two to choose between
// closing and opening.
QString ReferencePane::shownEntry() const {
    if (isHidden())
        return QString();
    const QUrl url = browser_->source();
    return url.hasFragment() ? url.path() + u'#' + url.fragment() : url.path();
}

} // namespace studio
