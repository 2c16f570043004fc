/*
 * Prepares the libraries and the application object for the start. RegisterAll runs the
 * registration of the library classes before that of the data classes, InstallExceptionHandlers
 * sends errors from three hooks to TQLGuiApplication::HandleException, and ConnectDialogs answers
 * the application's question hooks with dialogs. main calls the first two before it constructs the
 * TFotavexApplication and the third before PreInitialize. The lambdas capture nothing, so they
 * depend on no object's lifetime.
 */
#include "App/StartRegistration.h"
#include "DLG/FotavexMessageDLG.h"
#include "DLG/PDFPreviewDLG.h"
#include "Data/HelpLine.h"
#include "Data/Product.h"
#include "Data/ProductDef.h"
#include "Data/QSCommon.h"
#include "Data/BarcodeData.h"
#include "Data/InputList.h"
#include "Data/Pose.h"
#include "Data/Project.h"
#include "Data/QSRoot.h"
#include "Data/SelPict.h"
#include "Platform/AppExceptionHandler.h"
#include "QLib/QLib3/QLNode.h"
#include "QLib/QLib4/Common/QLib4Application.h"
#include "QLib/RTL/RtlExceptions.h"
#include "QLib/QLib4/Common/QLib4Classes.h"
#include "QLib/QLib4/Common/QLib4XML.h"
#include "QLib/QLib4/Graphic/QLib4GraphicJPEGImage.h"
#include "QLib/QLib5/Common/QLib5Classes.h"
#include "QLib/QLib5/Common/QLib5Register.h"
#include "Settings/FotavexApplication.h"
#include "Settings/Template.h"

namespace StartRegistration {
// Registration is explicit: a further unit with registered classes needs its own call here.
void RegisterAll()
{
    QLNode::RegisterClasses();
    QLib4Classes::RegisterQLib4Classes();
    RegisterQLib4GraphicJPEGImage();   // with the TIFF and ICC classes
    QLib5Register::RegisterQLib5();
    QSCommon::RegisterClasses();
    BarcodeData::RegisterClasses();
    ProductDef::RegisterClasses();
    Product::RegisterClasses();
    HelpLine::RegisterClasses();
    Template::RegisterClasses();   // generation 4: the template lists
    Pose::RegisterClasses();
    QSRoot::RegisterClasses();
    SelPict::RegisterClasses();
    InputList::RegisterClasses();
    Project::RegisterClasses();
}

void InstallExceptionHandlers()
{
    AppExceptionHandler::SetHandler([](const std::exception& AError) {
        // An abort was answered already (the photographer declined): it ends
        // silently wherever it lands.
        if (dynamic_cast<const EAbort*>(&AError))
            return;
        // The copy made below has the static type Exception, so an error of a derived class
        // reaches the display as a plain Exception with the base part only.
        if (const auto* e = dynamic_cast<const Exception*>(&AError)) {
            TQLGuiApplication::HandleException(std::make_exception_ptr(*e));
            return;
        }
        // Other standard exceptions offer only what(); its bytes are read as UTF-8 and wrapped, so
        // the display receives an Exception here too.
        TQLGuiApplication::HandleException(std::make_exception_ptr(Exception(QString::fromUtf8(AError.what()))));
    });
    QLib4XML::SetApplicationExceptionHandler(
        [](const Exception& AError) { TQLGuiApplication::HandleException(std::make_exception_ptr(AError)); });
    // This hook delivers only a text, so an Exception is built around it to take the same way as
    // the others.
    QLib5Classes::SetExceptionDisplay([](const QString& AMessage) {
        TQLGuiApplication::HandleException(std::make_exception_ptr(Exception(AMessage)));
    });
}

void ConnectDialogs(TFotavexApplication& AAppl)
{
    AAppl.OnShowMessage = [](const QString& AText) { ShowMessageOK(AText); };
    AAppl.OnAskYesNo = [](const QString& AQuestion) {
        // Only mrYes counts as consent; whatever else the box returns gives false.
        return ShowMessageDlg(AQuestion, mtWarning, MsgDlgButtons({mbYes, mbNo})) == mrYes;
    };
    AAppl.OnConfirmYesNo = [](const QString& AQuestion) {
        return ShowMessageDlg(AQuestion, mtConfirmation, MsgDlgButtons({mbYes, mbNo})) == mrYes;
    };
    AAppl.OnAskYesCancelRetry = [](const QString& AQuestion) {
        const int Answer = ShowMessageDlg(AQuestion, mtConfirmation, MsgDlgButtons({mbYes, mbCancel, mbRetry}));
        // Yes and Retry pass through unchanged and every other result becomes mrCancel, so the
        // caller has just three answers to handle.
        return Answer == mrYes || Answer == mrRetry ? TModalResult(Answer) : mrCancel;
    };
    AAppl.OnOrderPreview = [](const QByteArray& APdf) {
        // The preview lives for this one call. Only its width is set, the height stays as
        // constructed, and the result of Execute goes back to the caller as the answer.
        TdlgOrderPreview Preview;
        Preview.resize(800, Preview.height());
        return Preview.Execute(APdf, true);
    };
}
}
