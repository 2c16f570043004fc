/*
 * Supplies templates with folder paths below a temporary folder and makes itself the current
 * template environment for as long as it lives. The constructor swaps itself in and keeps the
 * environment it replaced; the destructor puts that one back, so nested instances have to end in
 * reverse order.
 */
#pragma once
// A template environment for tests: folders below a temporary folder and,
// when asked, a disc recorder that writes into an image file.
#include "QLib/QLib4/Tools/QLib4DiscMaster.h"
#include "QLib/QLib4/Tools/QLib4IMAPIHandler.h"
#include "Settings/Template.h"
#include <QTemporaryDir>
#include <memory>

class TTestTemplateEnvironment : public ITemplateEnvironment {
public:
    explicit TTestTemplateEnvironment(bool AWithRecorder)
    {
        if (AWithRecorder)
            FHandler = std::make_unique<QLib4IMAPIHandler::TQLIMAPIHandler>(
                QLib4DiscMaster::NewLibburnDiscMaster({QStringLiteral("stdio:") + FDir.filePath("disc.iso")}));
        FOld = SetTemplateEnvironment(this);
    }
    ~TTestTemplateEnvironment() override { SetTemplateEnvironment(FOld); }

    // Only this folder exists at first; a test that needs one of the folders below it has to
    // create it.
    QString Base() const { return FDir.path() + u'/'; }
    QString DefaultCDOrderPath() const override { return Base() + QStringLiteral("CD-Brennen/"); }
    QString DefaultPDFArchivPath() const override { return Base() + QStringLiteral("PDF-Archiv/"); }
    QString DefaultExportPath() const override { return Base() + QStringLiteral("Export/"); }
    QLib4IMAPIHandler::TQLIMAPIHandler* IMAPIHandler() const override { return FHandler.get(); }

private:
    // Declared before FHandler and so destroyed after it: the image file's folder outlasts the
    // recorder.
    QTemporaryDir FDir;
    std::unique_ptr<QLib4IMAPIHandler::TQLIMAPIHandler> FHandler;
    ITemplateEnvironment* FOld = nullptr;
};
