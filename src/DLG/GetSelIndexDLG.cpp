/*
 * Converts between the 0-based index that callers use and the 1-based number that the user sees.
 * InitDialog loads the box from the fields and ApplyDialog writes the choice back. The shared
 * instance keeps both fields from one use to the next, so set them before each run.
 */
#include "DLG/GetSelIndexDLG.h"
#include "DLG/FormInstance.h"
#include "Data/InputList.h"
#include "Settings/FotavexApplication.h"
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

TdlgGetSelIndex::TdlgGetSelIndex(QWidget* AOwner)
    : TdlgFotavex(AOwner)
{
    setObjectName(QStringLiteral("dlgGetSelIndex"));
    setWindowTitle(QStringLiteral("Springe zu Bild"));
    resize(300, 130);
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(16, 12, 16, 8);
    Label1 = new QLabel(Client());
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    SpinEdit1 = new QSpinBox(Client());
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    layout->addWidget(Label1);
    layout->addWidget(SpinEdit1);
    layout->addStretch(1);
}

void TdlgGetSelIndex::InitDialog()
{
    TdlgFotavex::InitDialog();
    // Only a negative count falls back to the input list; 0 is taken as given.
    int32_t n = FPictCount;
    if (n < 0)
        n = FotavexAppl && FotavexAppl->InputList() ? FotavexAppl->InputList()->PictCount() : 0;
    Label1->setText(QStringLiteral("Geben Sie eine Bildnummer zwischen 1 und %1 ein.").arg(n));
    // The range must come before the value, because QSpinBox clamps to the current range: index
    // 149 of 200 pictures would otherwise stop at the default maximum of 99. With n = 0 the range
    // is 1 to 1.
    SpinEdit1->setRange(1, std::max(1, n));
    SpinEdit1->setValue(FSelIndex + 1);
    SpinEdit1->selectAll();
    SpinEdit1->setFocus();
}

void TdlgGetSelIndex::ApplyDialog()
{
    // A number typed but not yet taken by the box counts.
    SpinEdit1->interpretText();
    FSelIndex = SpinEdit1->value() - 1;
    TdlgFotavex::ApplyDialog();
}

TdlgGetSelIndex* dlgGetSelIndex()
{
    return FormInstance::Get<TdlgGetSelIndex>();
}
