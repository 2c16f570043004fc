#pragma once
// The small information box of the caption bar and of "Hilfe" without a
// guide: the maker's lines, the memory of the machine and the version.
#include "DLG/FXLogoDLG.h"

class QLabel;

class TdlgInfo : public TdlgFXLogo {
    Q_OBJECT
public:
    explicit TdlgInfo(QWidget* AOwner = nullptr);

    // The information lines for a machine with ATotalMemory bytes.
    static QString InfoText(uint64_t ATotalMemory, const QString& AVersion);

    void InitDialog() override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* iBGBrisol2 = nullptr;
};

namespace InfoDLG {
// Shows the box over AOwner.
void Execute(QWidget* AOwner);
}
