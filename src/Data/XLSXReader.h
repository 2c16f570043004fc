#pragma once
// A small reader of XLSX workbooks (an OOXML zip package): the workbook, its
// relations, shared strings, number formats and the cells of the first
// sheet, enough to read a list of persons. Cell texts: strings as they
// stand, numbers as their literal text, numbers with a date format as
// "dd.mm.yyyy", Booleans "WAHR"/"FALSCH", errors as their code ("#NV").
// Every part is read with a cap on its unpacked size, and the sheet with a
// cap on its rows, so that a crafted file fails with a message instead of
// filling the memory.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct zip;

namespace XLSXReader {

// What the first sheet of the workbook is.
enum class TXLSXSheetKind { skNone, skWorksheet, skOther };

// Called for every cell that holds a value, in the order of the sheet; row
// and column count from 0.
using TXLSXCellEvent = std::function<void(int32_t ARow, int32_t ACol, const QString& AText)>;

class TXLSXReader {
public:
    static constexpr int64_t MaxPartSize = 64ll << 20;    // one unpacked part
    static constexpr int64_t MaxTotalSize = 160ll << 20;  // all parts read together
    static constexpr int32_t MaxRows = 100000;
    // A partner's list of persons needs far fewer; a crafted package of a
    // few kilobytes could otherwise name millions of them.
    static constexpr int32_t MaxSharedStrings = 1000000;
    static constexpr int32_t MaxCells = 2000000;   // 100000 rows of 20 columns
    static constexpr int32_t MaxStyles = 65536;

    // Opens the package and reads the workbook, its relations, shared
    // strings and styles. AName names the file in messages. Raises
    // Exception for anything that is no readable workbook.
    TXLSXReader(const QByteArray& AData, const QString& AName);
    ~TXLSXReader();
    TXLSXReader(const TXLSXReader&) = delete;
    TXLSXReader& operator=(const TXLSXReader&) = delete;

    int32_t SheetCount() const { return int32_t(FSheetKinds.size()); }
    TXLSXSheetKind FirstSheetKind() const;
    // The cells of the first sheet; it must be a worksheet.
    void ReadFirstSheet(const TXLSXCellEvent& AOnCell);

    // "B7" gives column 1, row 6; false for anything else.
    static bool ParseCellRef(QStringView ARef, int32_t& ACol, int32_t& ARow);
    // The text of an Excel serial day number as "dd.mm.yyyy".
    static QString SerialDateText(double ASerial, bool ADate1904);
    // Whether a number format shows a date (built-in ids 14 to 22, or a
    // custom code with day or year).
    static bool IsDateFormat(int32_t ANumFmtID, const QString& AFormatCode);

private:
    QByteArray ReadPart(const QString& APartName, bool AMustExist);
    QHash<QString, QPair<QString, QString>> ReadRelations(const QString& APartName);   // id -> (type, part)
    void ReadSharedStrings(const QString& APartName);
    void ReadStyles(const QString& APartName);
    [[noreturn]] void Fail(const QString& AWhat) const;

    struct TZipDiscard {
        void operator()(zip* AZip) const;
    };

    QByteArray FData;
    QString FName;
    // Owned, so that a refusal while the constructor still reads closes it.
    std::unique_ptr<zip, TZipDiscard> FZip;
    int64_t FTotalRead = 0;
    bool FDate1904 = false;
    std::vector<TXLSXSheetKind> FSheetKinds;
    QString FFirstSheetPart;
    QStringList FSharedStrings;
    std::vector<bool> FDateStyles;   // per cell style index
};

}
