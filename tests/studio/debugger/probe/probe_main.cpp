// The probe's start: its form opened by the runtime's test driver, worked
// by commands read from standard input (the program's terminal), one a
// line: "click <name> [<index>]", "read <label>", "flood <lines>".
#include <forms/testing.h>

#include <QApplication>

#include <iostream>
#include <string>

std::unique_ptr<forms::Form> MakeProbe();

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    forms::testing::Driver driver;
    driver.Open(MakeProbe());
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        if (line.rfind("click ", 0) == 0) {
            std::string name = line.substr(6);
            std::int16_t index = forms::kNoIndex;
            if (const auto space = name.find(' '); space != std::string::npos) {
                index = static_cast<std::int16_t>(std::stoi(name.substr(space + 1)));
                name.resize(space);
            }
            driver.Click(name, index);
        } else if (line.rfind("read ", 0) == 0) {
            std::cout << "caption " << driver.ReadProperty(line.substr(5), forms::kNoIndex, "Caption").text << '\n';
        } else if (line.rfind("flood ", 0) == 0) {
            const long lines = std::stol(line.substr(6));
            for (long i = 0; i < lines; ++i)
                std::cout << "flood " << i << '\n';
        }
        std::cout << "ok " << line << std::endl;
    }
}
