#pragma once
// The note a binding keeps in the select folder ("Select.bind") while its
// pictures may be in two places. It names, before each happens, every
// container the binding puts into the project folder and every container
// it will remove from the select folder, so that a start after a cut ends
// the binding from the note alone, without trusting anything else.
//   first line        the project number, " keep" after it when the
//                     selection keeps its pictures ("use once more")
//   "<src> <dst>"     the container of selection picture src goes into the
//                     project folder as that of project picture dst
//   "d <id>"          the container of discarded picture id goes once the
//                     binding holds (the project lists one of its copies, or
//                     it copied none)
// The select and project folders hold these files as the program's own
// while the note is there: no scan takes them for strangers.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <cstdint>
#include <vector>

namespace BindNote {
inline constexpr const char* FileName = "Select.bind";

struct TTransfer {
    int32_t Src = 0;
    int32_t Dst = 0;
};

struct TNote {
    QString Nr;
    bool Keep = false;
    std::vector<TTransfer> Transfers;
    std::vector<int32_t> Discarded;
    bool NamesNothing() const { return Transfers.empty() && Discarded.empty(); }
    QByteArray Text() const;
};

QString Path(const QString& ASelectFolder);
QByteArray HeadLine(const QString& ANr, bool AKeep);
QByteArray TransferLine(int32_t ASrc, int32_t ADst);
QByteArray DiscardLine(int32_t AID);

// Reads the note of ASelectFolder into ANote. False when there is none or
// it cannot be read (AUnreadable then says which).
bool Read(const QString& ASelectFolder, TNote& ANote, bool* AUnreadable = nullptr);

// The containers of the select folder that the note there names (sources
// and discarded pictures), by picture ID.
QSet<int32_t> NamedInSelect(const QString& ASelectFolder);
// The containers of project ANr's folder that the note names (copies).
QSet<int32_t> NamedInProject(const QString& ASelectFolder, const QString& ANr);
}
