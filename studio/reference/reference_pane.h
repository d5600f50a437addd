#pragma once

// The reference beside the editor: F1 on a word of the source opens its
// entry, 帮助 the index, links lead from page to page, and Esc (or F1 in
// the pane) closes it. Hidden until asked for; the window places it.

#include <QTextBrowser>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QShortcut;

namespace studio {

class Reference;

// Shows the reference's pages by their names (TextBox.html#Text).
class ReferenceBrowser : public QTextBrowser {
public:
    explicit ReferenceBrowser(const Reference& reference, QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    const Reference& reference_;
};

class ReferencePane : public QWidget {
public:
    explicit ReferencePane(QWidget* parent = nullptr, const Reference* reference = nullptr);

    // F1 in the editor shows the entry of the word at its cursor (the index
    // when the word has none); Esc there closes the pane while it shows.
    void followSource(QPlainTextEdit* editor);
    // A 帮助 button for the window to place: it opens the index.
    QPushButton* makeHelpButton(QWidget* parent);

    // "page#anchor" or a page alone; empty opens the index.
    void showEntry(const QString& entry);
    void showIndex();
    void dismiss();
    // What it shows: "TextBox.html#Text"; empty while hidden.
    QString shownEntry() const;
    ReferenceBrowser* browser() const { return browser_; }
    QPushButton* indexButton() const { return index_; }
    QLabel* titleLine() const { return title_; }
    QPushButton* closeButton() const { return close_; }

    // After it closed, for the window to give the focus back.
    std::function<void()> onClosed;

private:
    void showUrl(const QUrl& url);

    const Reference& reference_;
    QLabel* title_;
    QPushButton* back_;
    QPushButton* index_;
    QPushButton* close_;
    ReferenceBrowser* browser_;
    QPlainTextEdit* editor_ = nullptr;
};

} // namespace studio
