// Linked into a learner's program in place of its usual start: builds the
// program's form from its table, as the program's start does, and writes
// the form and every control with each property its kind declares, read
// as the test driver reads them, one JSON line each; then ends, before
// Load or any other handler has run, so what it writes is the table's.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <exception>

#include "app.h"
#include "controls/control.h"
#include "form_impl.h"
#include "runtime.h"

namespace {

using namespace forms::detail;

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

void write(const QJsonObject& o) {
    std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
}

QJsonObject described(const Core& core, std::string_view kind, const std::string& name, int index) {
    QJsonObject properties;
    for (const PropertyDecl& d : core.Properties()) {
        const PropertyShown shown = ShowProperty(core, d);
        properties.insert(text(d.name), QJsonObject{{"number", shown.number}, {"text", QString::fromStdString(shown.text)}});
    }
    return {{"kind", text(kind)}, {"name", QString::fromStdString(name)}, {"index", index}, {"properties", properties}};
}

std::unique_ptr<forms::Form> ReadForm() {
    try {
        const std::unique_ptr<forms::Form> form = forms::CreateMainForm();
        const FormImpl& f = form->Impl();
        write(described(f, f.Kind().name, f.name(), -1));
        for (const auto& c : f.controls())
            write(described(*c, c->Kind().name, c->name(), c->index()));
    } catch (const std::exception& e) {
        write({{"error", QString::fromUtf8(e.what())}});
    }
    std::fflush(stdout);
    throw ProgramEnd{};
}

}  // namespace

int main(int argc, char** argv) { return RunProgram(argc, argv, &ReadForm); }
