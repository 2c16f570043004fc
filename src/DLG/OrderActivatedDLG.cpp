/*
 * Asks one question with three buttons and hands the code of the chosen one back to the caller.
 * Execute clears the answered flag, centres the window and waits in exec; a click goes through
 * AdvToolButton1Click, which sets the flag and ends exec with the button's tag. Until the flag is
 * set, closeEvent turns close requests away.
 */
#include "DLG/OrderActivatedDLG.h"

#include "Platform/AppExceptionHandler.h"
#include "Platform/HTMLLabel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// With CustomizeWindowHint and only the title hint, Qt is asked for a title bar without a close
// button; closeEvent still covers other ways such as Alt+F4.
TdglOrderActivated::TdglOrderActivated(QWidget* AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("dglOrderActivated"));
    setModal(true);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(12, 12, 12, 12);
    HTMLabel1 = new TQHTMLabel(this);
    const QString Ind = QStringLiteral("<IND x=\"20\">");
    HTMLabel1->SetHTMLText(
        QStringLiteral("<FONT face=\"Tahoma\" size=\"10\" color=\"#0000A0\"><B><U>Bestellung</U></B></FONT><BR>"
                       "<FONT face=\"Tahoma\" size=\"8\" color=\"#000000\">") +
        Ind + QStringLiteral("Die Bestellung ist nun aktiviert. Um den Bestellvorgang auszuführen gehen<BR>") + Ind +
        QStringLiteral("Sie bitte in die Projektverwaltung, und führen die Bestellung für einen oder<BR>") + Ind +
        QStringLiteral("mehrere Aufträge durch.<BR><BR>") + Ind +
        QStringLiteral("Wählen Sie Bitte wie Sie nun verfahren möchten </FONT>"));
    Layout->addWidget(HTMLabel1);
    auto MakeButton = [&](const QString& AName, const QString& AText, int ATag) {
        auto* Button = new QPushButton(AText, this);
        Button->setObjectName(AName);
        Button->setAutoDefault(false);
        Button->setMinimumHeight(30);
        // ATag is captured by value, because the click comes after MakeButton has returned.
        connect(Button, &QPushButton::clicked, this, [this, ATag] {
            AppExceptionHandler::Guarded([&] { AdvToolButton1Click(ATag); });
        });
        Layout->addWidget(Button);
        return Button;
    };
    BitBtn1 = MakeButton(QStringLiteral("BitBtn1"), QStringLiteral("Projektverwaltung öffnen und Bestellung durchführen"),
                         mrOpenProjectAdmin);
    BitBtn2 = MakeButton(QStringLiteral("BitBtn2"), QStringLiteral("Einen neuen Auftrag erstellen"), mrNewProject);
    BitBtn3 = MakeButton(QStringLiteral("BitBtn3"), QStringLiteral("Zum aktuellen Auftrag zurückkehren"), mrBackToProject);
    resize(480, 260);
}

void TdglOrderActivated::AdvToolButton1Click(int ATag)
{
    // Set before done, so that a close event following the answer is accepted.
    FAnswered = true;
    done(ATag);
}

void TdglOrderActivated::closeEvent(QCloseEvent* AEvent)
{
    if (!FAnswered)
        AEvent->ignore();
    else
        QDialog::closeEvent(AEvent);
}

int TdglOrderActivated::Execute()
{
    FAnswered = false;
    QWidget* Main = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    // A main window of 1920 by 1080 at 0,0 has its centre at 959,539; a dialog of 480 by 260 then
    // moves to 720,410.
    if (Main && Main != this)
        move(Main->geometry().center() - rect().center());
    return exec();
}
