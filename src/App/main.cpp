// Program entry. Until the main window exists the program shows a small
// placeholder window, so that a start is visible.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel w(QStringLiteral("Fotavex"));
    w.setWindowTitle(QStringLiteral("Fotavex"));
    w.resize(480, 240);
    w.setAlignment(Qt::AlignCenter);
    w.show();
    return app.exec();
}
