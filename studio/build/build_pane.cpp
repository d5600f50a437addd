#include "build/build_pane.h"

#include "build/program_build.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <optional>

namespace studio {

namespace {

constexpr int LineRole = Qt::UserRole;
constexpr int ColumnRole = Qt::UserRole + 1;

enum Column { KindColumn, LineColumn, MessageColumn, ExplanationColumn };

QString kindWord(Diagnostic::Kind kind) {
    switch (kind) {
    case Diagnostic::Kind::Error: return QStringLiteral("错误");
    case Diagnostic::Kind::Warning: return QStringLiteral("警告");
    case Diagnostic::Kind::Note: return QStringLiteral("附注");
    }
    return {};
}

CodeEditor::Diagnostic::Kind editorKind(Diagnostic::Kind kind) {
    switch (kind) {
    case Diagnostic::Kind::Error: return CodeEditor::Diagnostic::Error;
    case Diagnostic::Kind::Warning: return CodeEditor::Diagnostic::Warning;
    case Diagnostic::Kind::Note: break;
    }
    return CodeEditor::Diagnostic::Note;
}

} // namespace

BuildPane::BuildPane(QWidget* parent)
    : QTabWidget(parent), list_(new QTreeWidget(this)), output_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("build"));
    list_->setObjectName(QStringLiteral("diagnostics"));
    list_->setColumnCount(4);
    list_->setHeaderLabels({QStringLiteral("类别"), QStringLiteral("行"), QStringLiteral("编译器说"), QStringLiteral("说明")});
    list_->setUniformRowHeights(true);
    list_->header()->setSectionResizeMode(KindColumn, QHeaderView::ResizeToContents);
    list_->header()->setSectionResizeMode(LineColumn, QHeaderView::ResizeToContents);
    list_->header()->setStretchLastSection(true);
    list_->setColumnWidth(MessageColumn, 280);
    output_->setObjectName(QStringLiteral("compilerOutput"));
    output_->setReadOnly(true);
    output_->setLineWrapMode(QPlainTextEdit::NoWrap);
    output_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    addTab(list_, QStringLiteral("错误"));
    addTab(output_, QStringLiteral("编译输出"));

    connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row) { jump(row); });
    // Enter, and a double click, as the platform style has them.
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* row) { jump(row); });
}

void BuildPane::building(const QString& program) {
    list_->clear();
    setTabText(0, QStringLiteral("错误"));
    output_->setPlainText(QStringLiteral("正在构建 %1 …").arg(program));
}

void BuildPane::clear() {
    source_.clear();
    list_->clear();
    output_->clear();
    setTabText(0, QStringLiteral("错误"));
}

QList<CodeEditor::Diagnostic> BuildPane::showResult(const BuildResult& result) {
    list_->clear();
    source_ = result.source;
    QString out = result.command.join(u' ');
    if (!result.compilerOutput.isEmpty())
        out += u'\n' + result.compilerOutput;
    output_->setPlainText(out);

    const QString source = QFileInfo(result.source).absoluteFilePath();
    const auto ownFile = [&](const Diagnostic& d) {
        return d.line > 0 && (d.file.isEmpty() ? d.fromStudio : QFileInfo(d.file).absoluteFilePath() == source);
    };
    QList<CodeEditor::Diagnostic> forEditor;
    int counts[2] = {0, 0};
    QTreeWidgetItem* headings[2] = {nullptr, nullptr};
    QTreeWidgetItem* last = nullptr; // the error or warning a note belongs to
    for (const Diagnostic& d : result.diagnostics) {
        QTreeWidgetItem* parent = nullptr;
        if (d.kind == Diagnostic::Kind::Note) {
            if (!last)
                continue;
            parent = last;
        } else {
            const int group = d.kind == Diagnostic::Kind::Error ? 0 : 1;
            if (!headings[group]) {
                // Errors stand first, whatever order the compiler gave.
                headings[group] = new QTreeWidgetItem;
                headings[group]->setFirstColumnSpanned(true);
                QFont f = headings[group]->font(0);
                f.setBold(true);
                headings[group]->setFont(0, f);
                list_->insertTopLevelItem(group == 0 ? 0 : list_->topLevelItemCount(), headings[group]);
            }
            ++counts[group];
            parent = headings[group];
        }
        auto* row = new QTreeWidgetItem(parent);
        row->setText(KindColumn, kindWord(d.kind));
        QString message = d.message;
        if (!ownFile(d) && !d.file.isEmpty())
            message = QStringLiteral("%1:%2: %3").arg(QFileInfo(d.file).fileName(), QString::number(d.line), d.message);
        row->setText(MessageColumn, message);
        row->setToolTip(MessageColumn, message);
        row->setText(ExplanationColumn, d.explanation);
        row->setToolTip(ExplanationColumn, d.explanation);
        if (ownFile(d)) {
            row->setText(LineColumn, QString::number(d.line));
            row->setData(KindColumn, LineRole, d.line);
            row->setData(KindColumn, ColumnRole, d.column);
            // A screen reader hears the row's place with its kind.
            row->setData(KindColumn, Qt::AccessibleDescriptionRole,
                         QStringLiteral("%1，第 %2 行：%3").arg(kindWord(d.kind), QString::number(d.line), d.message));
            forEditor.append({editorKind(d.kind), d.line, d.column, d.message, d.explanation});
        }
        if (d.kind != Diagnostic::Kind::Note)
            last = row;
    }
    if (headings[0])
        headings[0]->setText(0, QStringLiteral("错误（%1 个）").arg(counts[0]));
    if (headings[1])
        headings[1]->setText(0, QStringLiteral("警告（%1 个）").arg(counts[1]));
    list_->expandAll();
    setTabText(0, counts[0] ? QStringLiteral("错误（%1）").arg(counts[0]) : QStringLiteral("错误"));
    if (!result.ready() && result.outcome != BuildResult::Outcome::Cancelled)
        setCurrentWidget(list_);
    // The first error is where to look first.
    if (headings[0] && headings[0]->childCount())
        list_->setCurrentItem(headings[0]->child(0));
    return forEditor;
}

std::optional<std::pair<int, int>> BuildPane::placeOf(const QTreeWidgetItem* row) {
    if (!row)
        return std::nullopt;
    const QVariant line = row->data(KindColumn, LineRole);
    if (!line.isValid())
        return std::nullopt;
    return std::pair{line.toInt(), std::max(1, row->data(KindColumn, ColumnRole).toInt())};
}

void BuildPane::jump(QTreeWidgetItem* row) {
    if (const auto place = placeOf(row); place && onJump)
        onJump(place->first, place->second);
}

} // namespace studio
