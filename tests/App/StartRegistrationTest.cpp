// The program's exception handlers as the start installs them: what reaches
// the one guard is shown with its own message, an abort not at all.
#include "App/StartRegistration.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib4/Common/QLib4Application.h"
#include "QLib/RTL/RtlExceptions.h"
#include <gtest/gtest.h>
#include <stdexcept>

TEST(StartRegistration, TheGuardShowsErrorsAndKeepsAbortsSilent)
{
    QStringList shown;
    TQLGuiApplication::SetOnException([&](const QString& AMessage) { shown << AMessage; });
    const AppExceptionHandler::THandler previous = AppExceptionHandler::SetHandler({});
    StartRegistration::InstallExceptionHandlers();

    AppExceptionHandler::Handle(EAbort(QStringLiteral("abgelehnt")));
    AppExceptionHandler::Guarded([] { throw EAbort(); });
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();

    AppExceptionHandler::Guarded([] { throw Exception(QStringLiteral("Datei \"ä.xml\" nicht gefunden.")); });
    AppExceptionHandler::Guarded([] { throw std::runtime_error("kaputt"); });
    EXPECT_EQ(shown, QStringList({QStringLiteral("Datei \"ä.xml\" nicht gefunden."), QStringLiteral("kaputt")}));

    AppExceptionHandler::SetHandler(previous);
    TQLGuiApplication::SetOnException({});
}
