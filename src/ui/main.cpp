#include <QApplication>

// The tray panel's entry point; the shell grows around it.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return 0;
}
