// The design host: the studio's designer draws a learner's form with the
// runtime itself, in this process of its own, so that a form the runtime
// cannot build (or a crash in drawing it) never takes the studio down.
//
// It reads requests from stdin, one JSON object a line:
//   {"pictures": "<the program's folder>", "rows": [{"row": "Label", "fields": {"Name": "lblA", …}}, …]}
// (values: numbers, texts, true/false, a font as {"Name", "Size", "Bold", "Italic", "Charset"}, null for none)
// and answers each with one line:
//   {"ok": true, "width": w, "height": h, "png": "<base64 of the client area>",
//    "controls": [{"name", "index", "x", "y", "w", "h"}, …], "problems": […]}
//   or {"ok": false, "error": "…"}.
// The form is built as a program builds it, but in design: no handler is
// attached (a bare form), timers never tick (the driver ticks them by hand
// only), and hidden controls are drawn so that they can be chosen.
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <string>

#include <forms/form.h>
#include <forms/table.h>
#include <forms/testing.h>

namespace {

using namespace forms;

void assign(std::string& to, const QJsonValue& v) { to = v.toString().toStdString(); }
void assign(float& to, const QJsonValue& v) { to = static_cast<float>(v.toDouble()); }
void assign(double& to, const QJsonValue& v) { to = v.toDouble(); }
void assign(bool& to, const QJsonValue& v) { to = v.toBool(); }
void assign(int& to, const QJsonValue& v) { to = static_cast<int>(v.toDouble()); }
void assign(std::int16_t& to, const QJsonValue& v) { to = static_cast<std::int16_t>(v.toDouble()); }
void assign(std::optional<float>& to, const QJsonValue& v) {
    if (v.isNull())
        to.reset();
    else
        to = static_cast<float>(v.toDouble());
}
void assign(std::optional<forms::Font>& to, const QJsonValue& v) {
    if (!v.isObject()) {
        to.reset();
        return;
    }
    const QJsonObject o = v.toObject();
    forms::Font f;
    f.Name = o.value(QStringLiteral("Name")).toString().toStdString();
    f.Size = o.value(QStringLiteral("Size")).toDouble(9);
    f.Bold = o.value(QStringLiteral("Bold")).toBool();
    f.Italic = o.value(QStringLiteral("Italic")).toBool();
    f.Charset = o.value(QStringLiteral("Charset")).toInt(134);
    to = f;
}

// A row of the named struct with the fields given; false for a row the
// host does not know. A field it does not know goes into `problems`.
bool makeRow(const QString& type, const QJsonObject& fields, Row& out, QStringList& problems) {
#define F(field)                                                         \
    if (const auto it = fields.find(QStringLiteral(#field)); it != fields.end()) { \
        assign(r.field, *it);                                            \
        ++known;                                                         \
    }
#define DESIGN_ROW(kind, ...)                                            \
    if (type == QStringLiteral(#kind)) {                                 \
        row::kind r{};                                                   \
        int known = 0;                                                   \
        __VA_ARGS__                                                      \
        if (known != fields.size())                                      \
            problems.append(QStringLiteral("%1 有设计器画不出来的项").arg(type)); \
        out = r;                                                         \
        return true;                                                     \
    }
#include "design_host/row_fields.inc"
#undef DESIGN_ROW
#undef F
    return false;
}

// Shown in design: every control drawn, whatever its Visible says.
template <class R>
void showForDesign(R& r) {
    if constexpr (requires { r.Visible; } && !std::is_same_v<R, row::Form> && !std::is_same_v<R, row::Menu>)
        r.Visible = true;
}

QJsonObject draw(const QJsonObject& request) {
    const QString pictures = request.value(QStringLiteral("pictures")).toString();
    qputenv("FORMS_PICTURES", pictures.toUtf8());
    FormTable table;
    QStringList problems;
    QJsonArray names;
    for (const QJsonValue& v : request.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject o = v.toObject();
        Row row;
        const QString type = o.value(QStringLiteral("row")).toString();
        if (!makeRow(type, o.value(QStringLiteral("fields")).toObject(), row, problems)) {
            problems.append(QStringLiteral("设计器不认识 row::%1").arg(type));
            continue;
        }
        std::visit([](auto& r) { showForDesign(r); }, row);
        table.push_back(std::move(row));
    }
    if (table.empty() || !std::holds_alternative<row::Form>(table.front()))
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("窗体表的第一行不是窗体")}};
    testing::Driver driver;
    Form& form = driver.Open(std::make_unique<Form>(table));
    (void)form;
    driver.ProcessEvents();
    const std::string formName = std::get<row::Form>(table.front()).Name;
    QWidget* client = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* c = top->findChild<QWidget*>(QString::fromStdString(formName + ".client")))
            client = c;
    if (!client)
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("窗体没有画出来")}};
    const QImage picture = client->grab().toImage();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QJsonArray controls;
    for (const Row& row : table)
        std::visit(
            [&](const auto& r) {
                using R = std::decay_t<decltype(r)>;
                if constexpr (requires { r.Left; } && !std::is_same_v<R, row::Form>) {
                    const testing::PixelRect p = driver.Place(r.Name, r.Index);
                    controls.append(QJsonObject{{QStringLiteral("name"), QString::fromStdString(r.Name)},
                                                {QStringLiteral("index"), r.Index},
                                                {QStringLiteral("x"), p.x},
                                                {QStringLiteral("y"), p.y},
                                                {QStringLiteral("w"), p.width},
                                                {QStringLiteral("h"), p.height}});
                }
            },
            row);
    const testing::PixelRect c = driver.ClientRect();
    for (const std::string& e : driver.Errors())
        problems.append(QString::fromStdString(e));
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("width"), c.width},
            {QStringLiteral("height"), c.height},
            {QStringLiteral("png"), QString::fromLatin1(png.toBase64())},
            {QStringLiteral("controls"), controls},
            {QStringLiteral("problems"), QJsonArray::fromStringList(problems)}};
}

} // namespace

int main(int argc, char** argv) {
    // Drawn off the screen whatever the studio runs on: the studio shows the picture.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string line;
    while (std::getline(std::cin, line)) {
        QJsonObject answer;
        try {
            answer = draw(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
        } catch (const std::exception& e) {
            answer = {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QString::fromUtf8(e.what())}};
        }
        const QByteArray out = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return 0;
}
