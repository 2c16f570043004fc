/*
 * Reads and writes JPEG pictures between a stream and a bitmap by way of libjpeg. A read builds a
 * TDecompressor on the stream, asks ReadHeader for the output size, allocates the pixels and only
 * then calls Decode, which also sets the stream right behind the picture. A write builds a
 * TCompressor and makes one Encode call, which returns the bytes written. The library calls that
 * can fail run in the Guard functions, which return 0 on failure; the classes then turn the error
 * context they share with the stream callbacks into an EJPEGError with a German reason, or rethrow
 * the stream's own exception.
 */
#include "QLib/QLib4/Graphic/QLib4GraphicLibJPEG.h"

#include <QMutex>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>

#include <jerror.h>
#include <jpeglib.h>

// How errors leave the library: libjpeg reports a fatal error by calling
// error_exit, which must not return. We longjmp back into one of the small
// Guard* functions below. Those frames, the library's C frames and our
// callbacks hold nothing with a destructor while the jump can happen, so no
// C++ object is skipped, and no C++ exception ever travels through a C frame:
// a stream that throws inside a callback has its exception parked in the
// error context, the callback raises a library error, and the exception is
// rethrown once we are back in our own code.

namespace {
QString JoinMessage(const QString& AReason, const QString& ALibraryText)
{
    // Without a library text the reason stands alone, so no empty pair of brackets appears. With
    // one, reason "A" and text "B" give "A", a line break and "(B)".
    return ALibraryText.isEmpty() ? AReason : AReason + QStringLiteral("\r\n(") + ALibraryText + u')';
}
}

EJPEGError::EJPEGError(const QString& AReason, const QString& ALibraryText, bool ADamaged)
    : Exception(JoinMessage(AReason, ALibraryText)), FReason(AReason), FLibraryText(ALibraryText), FDamaged(ADamaged)
{
}

// Returns a copy with a line naming the file put before the message; the exception itself stays
// unchanged. FNamed keeps an error that passes through several callers from being named twice.
EJPEGError EJPEGError::ForFile(const QString& AFileName) const
{
    if (FNamed || AFileName.isEmpty())
        return *this;
    EJPEGError Named(*this);
    // The file name is filled in before Message() is appended, so a percent sign followed by a
    // digit in the message is not taken for a placeholder.
    Named.SetMessage((FDamaged ? QStringLiteral("Die Bilddatei \"%1\" ist beschädigt.\r\n")
                               : QStringLiteral("Die Bilddatei \"%1\" kann nicht gelesen werden.\r\n"))
                         .arg(AFileName) +
                     Message());
    Named.FNamed = true;
    return Named;
}

namespace QLib4GraphicLibJPEG {

namespace {

constexpr int kBufferSize = 4096;
constexpr int kMaxRowsPerCall = 16;
// 1536 MiB are 1,610,612,736 bytes, which still fits a long of 32 bits, as Windows has it.
constexpr long kMaxLibraryMemory = 1536L * 1024 * 1024;

std::atomic<int> GLibUsers{0};

// Lives as long as the compressor or decompressor that holds it. The callbacks fill it in, and
// RaiseFromContext reads it after the jump.
struct TErrorContext {
    jpeg_error_mgr Mgr;   // first: the library hands us a pointer to it
    jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    int Code;
    bool Decompressing;
    std::exception_ptr Pending;
};

[[noreturn]] void ErrorExit(j_common_ptr AInfo)
{
    auto* e = reinterpret_cast<TErrorContext*>(AInfo->err);
    (*AInfo->err->format_message)(AInfo, e->Message);
    // Code and direction are saved beside the text because RaiseFromContext picks the German
    // reason by them. The jump makes setjmp return 1 in the guard that is running, which then
    // returns 0.
    e->Code = AInfo->err->msg_code;
    e->Decompressing = AInfo->is_decompressor;
    longjmp(e->Jump, 1);
}

// A warning (level < 0) is as fatal as an error: a picture with corrupt
// data must not pass as good. Trace messages are dropped.
void EmitMessage(j_common_ptr AInfo, int ALevel)
{
    // The library has stored the warning's code and parameters in the error manager before this
    // call, so ErrorExit can format a warning just like an error.
    if (ALevel < 0)
        ErrorExit(AInfo);
}

// Replaces the standard handler, which would print to stderr; the text reaches the caller through
// the exception instead.
void OutputMessage(j_common_ptr) {}

void InitErrorContext(TErrorContext& e)
{
    // jpeg_std_error fills in all the default handlers, so our own must be set after it.
    jpeg_std_error(&e.Mgr);
    e.Mgr.error_exit = ErrorExit;
    e.Mgr.emit_message = EmitMessage;
    e.Mgr.output_message = OutputMessage;
    e.Message[0] = 0;
    e.Code = 0;
    e.Decompressing = true;
}

// The library's own text of a message code, as its table has it.
QString LibraryText(int ACode)
{
    // A fresh error manager gives access to the message table without a decoder at hand. Codes
    // outside 1 to last_jpeg_message yield an empty text, which JoinMessage then leaves out.
    jpeg_error_mgr Mgr;
    jpeg_std_error(&Mgr);
    if (ACode <= 0 || ACode > Mgr.last_jpeg_message)
        return QString();
    return QString::fromLatin1(Mgr.jpeg_message_table[ACode]);
}

[[noreturn]] void RaiseFromContext(TErrorContext& e)
{
    // A parked stream exception goes first: the library error raised after it, such as
    // JERR_FILE_READ, only served to get out of the C frames and would hide the real cause.
    if (e.Pending)
        std::rethrow_exception(e.Pending);
    const QString Text = QString::fromLatin1(e.Message);
    if (!e.Decompressing)
        throw EJPEGError(QStringLiteral("Das Bild kann nicht als JPEG geschrieben werden."), Text, false);
    // The cases that pass false are not the fault of the file's bytes, such as too little memory
    // or an unsupported colour form. ForFile then says that the file cannot be read, not that it
    // is damaged.
    switch (e.Code) {
    case JERR_INPUT_EMPTY: throw EJPEGError(QStringLiteral("Die Datei ist leer."), Text);
    case JERR_NO_SOI: throw EJPEGError(QStringLiteral("Die Datei enthält kein JPEG-Bild."), Text);
    case JERR_INPUT_EOF:
    case JWRN_JPEG_EOF: throw EJPEGError(QStringLiteral("Die JPEG-Daten enden vorzeitig."), Text);
    case JERR_OUT_OF_MEMORY:
        throw EJPEGError(QStringLiteral("Für das Bild reicht der Arbeitsspeicher nicht."), Text, false);
    case JERR_FILE_READ: throw EJPEGError(QStringLiteral("Die Daten können nicht gelesen werden."), Text, false);
    case JERR_CONVERSION_NOTIMPL:
    case JERR_BAD_J_COLORSPACE:
    case JERR_BAD_IN_COLORSPACE:
        throw EJPEGError(QStringLiteral("Die Farbdarstellung des Bildes wird nicht unterstützt."), Text, false);
    default: throw EJPEGError(QStringLiteral("Die JPEG-Daten sind beschädigt."), Text);
    }
}

[[noreturn]] void RaiseNoImage()
{
    throw EJPEGError(QStringLiteral("Die JPEG-Daten enthalten kein Bild."), LibraryText(JERR_NO_IMAGE));
}

[[noreturn]] void RaiseUnsupportedColors()
{
    throw EJPEGError(QStringLiteral("Die Farbdarstellung des Bildes wird nicht unterstützt."),
                     LibraryText(JERR_CONVERSION_NOTIMPL), false);
}

// --- source: a TStream read in blocks, or a memory stream read in place

struct TStreamSource {
    jpeg_source_mgr Pub;
    TStream* Stream;
    TErrorContext* Err;
    int64_t StartPos;     // stream position when decoding began
    int64_t ViewSize;     // > 0: the whole rest of a memory stream is in view
    bool StartOfFile;
    bool FakeEOI;         // the buffer holds the end marker we made up
    JOCTET Buffer[kBufferSize];
};

void SourceInit(j_decompress_ptr) {}

boolean SourceFill(j_decompress_ptr AInfo)
{
    auto* s = reinterpret_cast<TStreamSource*>(AInfo->src);
    int64_t n = 0;
    // With a memory stream in view, the whole rest was handed out at the start. A request for more
    // then means that the data have ended, and n stays 0.
    if (s->ViewSize == 0) {
        try {
            n = s->Stream->Read(s->Buffer, kBufferSize);
        } catch (...) {
            // The exception is only parked here. The library error is raised further down, after
            // the handler has been left, because a longjmp out of a catch block would skip its
            // clean-up.
            s->Err->Pending = std::current_exception();
            n = -1;
        }
    }
    if (n < 0)
        ERREXIT(AInfo, JERR_FILE_READ);
    if (n == 0) {
        // Nothing at all on the first read means an empty input; later on, the same result means a
        // truncated picture. The two get different messages in RaiseFromContext.
        if (s->StartOfFile)
            ERREXIT(AInfo, JERR_INPUT_EMPTY);
        WARNMS(AInfo, JWRN_JPEG_EOF);   // fatal, see EmitMessage
        s->Buffer[0] = 0xFF;
        s->Buffer[1] = JPEG_EOI;
        n = 2;
        s->FakeEOI = true;
    }
    s->StartOfFile = false;
    s->Pub.next_input_byte = s->Buffer;
    s->Pub.bytes_in_buffer = size_t(n);
    return TRUE;
}

void SourceSkip(j_decompress_ptr AInfo, long ACount)
{
    if (ACount <= 0)
        return;
    auto* s = &AInfo->src;
    size_t left = size_t(ACount);
    // Skips across block borders. With 1000 bytes left in the buffer and 5000 to skip, 4000 remain
    // after the first round; a refill of 4096 covers them and leaves 96 unread. A skip beyond the
    // end of the data stops in the fill function, which raises the error.
    while (left > (*s)->bytes_in_buffer) {
        left -= (*s)->bytes_in_buffer;
        (void)(*(*s)->fill_input_buffer)(AInfo);
    }
    (*s)->next_input_byte += left;
    (*s)->bytes_in_buffer -= left;
}

// Nothing is done to the stream here, as this runs inside a C frame. FinishSource moves it later,
// where an exception from the stream may pass.
void SourceTerm(j_decompress_ptr) {}

void InitSource(TStreamSource& s, TStream* AStream, TErrorContext* AErr, j_decompress_ptr AInfo)
{
    // Zeroing leaves bytes_in_buffer at 0, so the first byte the library wants triggers
    // SourceFill, unless a memory view is set below.
    std::memset(&s.Pub, 0, sizeof(s.Pub));
    s.Stream = AStream;
    s.Err = AErr;
    s.StartPos = AStream->Position();
    s.ViewSize = 0;
    s.StartOfFile = true;
    s.FakeEOI = false;
    s.Pub.init_source = SourceInit;
    s.Pub.fill_input_buffer = SourceFill;
    s.Pub.skip_input_data = SourceSkip;
    s.Pub.resync_to_restart = jpeg_resync_to_restart;
    s.Pub.term_source = SourceTerm;
    // The library reads straight from the stream's memory, so that memory must neither move nor be
    // freed until decoding ends. The stream's position does not advance meanwhile. At the end of
    // the memory left is 0, and the block path stays in use.
    if (auto* m = dynamic_cast<TCustomMemoryStream*>(AStream)) {
        const int64_t left = m->Size() - s.StartPos;
        if (left > 0) {
            s.ViewSize = left;
            s.Pub.next_input_byte = reinterpret_cast<const JOCTET*>(m->Memory()) + s.StartPos;
            s.Pub.bytes_in_buffer = size_t(left);
            s.StartOfFile = false;
        }
    }
    AInfo->src = &s.Pub;
}

// After a successful decode: put the stream right behind the picture and
// return how many bytes it took.
int64_t FinishSource(TStreamSource& s)
{
    // The library takes whole blocks, so bytes behind the picture may already have been fetched.
    // With the stream at 8192 and 1000 bytes unread, the picture ended at 7192. For a view that
    // began at 100 with 5000 bytes and 200 unread, it ended at 4900.
    const int64_t unread = s.FakeEOI ? 0 : int64_t(s.Pub.bytes_in_buffer);
    int64_t end;
    if (s.ViewSize > 0)
        end = s.StartPos + s.ViewSize - unread;
    else
        end = s.Stream->Position() - unread;
    s.Stream->SetPosition(end);
    return end - s.StartPos;
}

// --- destination: a TStream written in blocks

struct TStreamDest {
    jpeg_destination_mgr Pub;
    TStream* Stream;
    TErrorContext* Err;
    int64_t Written;
    JOCTET Buffer[kBufferSize];
};

void DestInit(j_compress_ptr AInfo)
{
    auto* d = reinterpret_cast<TStreamDest*>(AInfo->dest);
    d->Pub.next_output_byte = d->Buffer;
    d->Pub.free_in_buffer = kBufferSize;
}

bool DestWrite(TStreamDest* d, size_t ACount)
{
    try {
        d->Stream->WriteBuffer(d->Buffer, int64_t(ACount));
    } catch (...) {
        d->Err->Pending = std::current_exception();
        return false;
    }
    // Counts only blocks that were written without an exception. Blocks already written stay in
    // the stream when a later step fails.
    d->Written += int64_t(ACount);
    return true;
}

boolean DestEmpty(j_compress_ptr AInfo)
{
    auto* d = reinterpret_cast<TStreamDest*>(AInfo->dest);
    // The library calls this with the buffer full and expects all of it to be written, whatever
    // free_in_buffer says at that moment.
    if (!DestWrite(d, kBufferSize))
        ERREXIT(AInfo, JERR_FILE_WRITE);
    d->Pub.next_output_byte = d->Buffer;
    d->Pub.free_in_buffer = kBufferSize;
    return TRUE;
}

void DestTerm(j_compress_ptr AInfo)
{
    auto* d = reinterpret_cast<TStreamDest*>(AInfo->dest);
    // Writes the partly filled last block: with 4000 bytes still free, 96 go out. Without this
    // step the end of the file would be missing.
    const size_t n = kBufferSize - d->Pub.free_in_buffer;
    if (n > 0 && !DestWrite(d, n))
        ERREXIT(AInfo, JERR_FILE_WRITE);
}

void InitDest(TStreamDest& d, TStream* AStream, TErrorContext* AErr, j_compress_ptr AInfo)
{
    std::memset(&d.Pub, 0, sizeof(d.Pub));
    d.Stream = AStream;
    d.Err = AErr;
    d.Written = 0;
    d.Pub.init_destination = DestInit;
    d.Pub.empty_output_buffer = DestEmpty;
    d.Pub.term_destination = DestTerm;
    AInfo->dest = &d.Pub;
}

// --- the guarded frames: plain data only between setjmp and longjmp

struct TDecodeParams {
    J_COLOR_SPACE OutSpace;
    unsigned ScaleDenom;
    J_DCT_METHOD DctMethod;
    boolean FancyUpsampling;
};

// Each guard calls setjmp anew, since a jump buffer is valid only while the function that filled
// it is still running. A library call that can raise an error therefore has to stand inside a
// guard.
int GuardCreateDecompress(TErrorContext* e, j_decompress_ptr d)
{
    if (setjmp(e->Jump))
        return 0;
    jpeg_create_decompress(d);
    // A hostile header must not make the library take all memory (its
    // whole-picture buffers of progressive files); beyond this it fails.
    d->mem->max_memory_to_use = kMaxLibraryMemory;
    return 1;
}

// 1: header read and output size known; 0: error; 2: only tables, no picture.
int GuardReadHeader(TErrorContext* e, j_decompress_ptr d, const TDecodeParams* p)
{
    if (setjmp(e->Jump))
        return 0;
    // FALSE makes a stream holding only tables come back as a result instead of an error, so that
    // the caller can report it in its own words.
    if (jpeg_read_header(d, FALSE) != JPEG_HEADER_OK)
        return 2;
    // These settings must follow jpeg_read_header, which fills in defaults and would overwrite
    // them.
    d->out_color_space = p->OutSpace;
    d->scale_num = 1;
    d->scale_denom = p->ScaleDenom;
    d->dct_method = p->DctMethod;
    d->do_fancy_upsampling = p->FancyUpsampling;
    d->do_block_smoothing = FALSE;
    // Makes the output size known before decoding starts, so the caller can allocate the pixels
    // between ReadHeader and Decode.
    jpeg_calc_output_dimensions(d);
    return 1;
}

// ABits must have room for output_height rows of AStride bytes each, as found by GuardReadHeader.
int GuardDecode(TErrorContext* e, j_decompress_ptr d, unsigned char* ABits, size_t AStride)
{
    if (setjmp(e->Jump))
        return 0;
    jpeg_start_decompress(d);
    JSAMPROW rows[kMaxRowsPerCall];
    while (d->output_scanline < d->output_height) {
        // The library may deliver fewer rows than asked for, so each round starts from its own
        // counter and not from first + n. Row 35 at a stride of 400 begins at byte 14000.
        const unsigned first = d->output_scanline;
        const unsigned n = std::min<unsigned>(kMaxRowsPerCall, d->output_height - first);
        for (unsigned i = 0; i < n; ++i)
            rows[i] = ABits + size_t(first + i) * AStride;
        jpeg_read_scanlines(d, rows, n);
    }
    // Reads on to the end marker, which FinishSource relies on to find the end of the picture.
    jpeg_finish_decompress(d);
    return 1;
}

int GuardCreateCompress(TErrorContext* e, j_compress_ptr c)
{
    if (setjmp(e->Jump))
        return 0;
    jpeg_create_compress(c);
    return 1;
}

struct TEncodeParams {
    unsigned Width;
    unsigned Height;
    int Components;
    J_COLOR_SPACE InSpace;
    int Quality;
    bool Grayscale;
    unsigned RestartInterval;
    const char* Comment;   // written with its terminating zero; none when null
};

int GuardEncode(TErrorContext* e, j_compress_ptr c, const TEncodeParams* p, const unsigned char* ABits,
                size_t AStride)
{
    if (setjmp(e->Jump))
        return 0;
    c->image_width = p->Width;
    c->image_height = p->Height;
    c->input_components = p->Components;
    c->in_color_space = p->InSpace;
    // Picks its defaults by in_color_space, so that is set before, while colour space, quality and
    // restart interval come after, or they would be reset.
    jpeg_set_defaults(c);
    if (p->Grayscale)
        jpeg_set_colorspace(c, JCS_GRAYSCALE);
    // TRUE holds the quantisation values to 255 at most, which keeps low qualities readable for
    // baseline decoders.
    jpeg_set_quality(c, p->Quality, TRUE);
    c->restart_interval = p->RestartInterval;
    jpeg_start_compress(c, TRUE);
    // A marker can be written only after jpeg_start_compress and before the first row. The length
    // counts the closing zero: "abc" takes 4 bytes.
    if (p->Comment)
        jpeg_write_marker(c, JPEG_COM, reinterpret_cast<const JOCTET*>(p->Comment),
                          unsigned(std::strlen(p->Comment) + 1));
    JSAMPROW rows[kMaxRowsPerCall];
    while (c->next_scanline < c->image_height) {
        const unsigned first = c->next_scanline;
        const unsigned n = std::min<unsigned>(kMaxRowsPerCall, c->image_height - first);
        for (unsigned i = 0; i < n; ++i)
            rows[i] = const_cast<JSAMPROW>(ABits + size_t(first + i) * AStride);
        jpeg_write_scanlines(c, rows, n);
    }
    // Flushes the last block through DestTerm, so Written is complete only after this call.
    jpeg_finish_compress(c);
    return 1;
}

// --- the C++ side

class TDecompressor {
public:
    TDecompressor(TStream* AStream)
    {
        InitErrorContext(FErr);
        std::memset(&FInfo, 0, sizeof(FInfo));
        // The error manager must be in place before the create call, which can itself fail.
        FInfo.err = &FErr.Mgr;
        if (!GuardCreateDecompress(&FErr, &FInfo))
            RaiseFromContext(FErr);
        FCreated = true;
        InitSource(FSrc, AStream, &FErr, &FInfo);
    }
    ~TDecompressor()
    {
        if (FCreated)
            jpeg_destroy_decompress(&FInfo);
    }
    // FInfo points into FErr and FSrc of the same object, so a copy would keep pointing into the
    // original.
    TDecompressor(const TDecompressor&) = delete;
    TDecompressor& operator=(const TDecompressor&) = delete;

    // Reads the header and sets the output; returns the output size.
    void ReadHeader(const TDecodeParams& AParams, int& AWidth, int& AHeight, int& AComponents)
    {
        const int r = GuardReadHeader(&FErr, &FInfo, &AParams);
        if (r == 0)
            RaiseFromContext(FErr);
        if (r == 2)
            RaiseNoImage();
        // This is the size after scaling, rounded up: 1001 pixels at a denominator of 8 give 126.
        AWidth = int(FInfo.output_width);
        AHeight = int(FInfo.output_height);
        AComponents = FInfo.out_color_components;
        // The declared size counts too: a scaled decode still works through
        // the whole picture.
        if (int64_t(FInfo.image_width) * int64_t(FInfo.image_height) > MaxDecodePixels)
            throw EJPEGError(Exception::Fmt(QStringLiteral("Das Bild ist zu groß (%d x %d Pixel)"),
                                            int(FInfo.image_width), int(FInfo.image_height)));
    }

    int64_t Decode(unsigned char* ABits, size_t AStride)
    {
        if (!GuardDecode(&FErr, &FInfo, ABits, AStride))
            RaiseFromContext(FErr);
        return FinishSource(FSrc);
    }

private:
    TErrorContext FErr;
    jpeg_decompress_struct FInfo;
    TStreamSource FSrc;
    bool FCreated = false;
};

class TCompressor {
public:
    explicit TCompressor(TStream* AStream)
    {
        InitErrorContext(FErr);
        std::memset(&FInfo, 0, sizeof(FInfo));
        FInfo.err = &FErr.Mgr;
        if (!GuardCreateCompress(&FErr, &FInfo))
            RaiseFromContext(FErr);
        FCreated = true;
        InitDest(FDest, AStream, &FErr, &FInfo);
    }
    ~TCompressor()
    {
        if (FCreated)
            jpeg_destroy_compress(&FInfo);
    }
    TCompressor(const TCompressor&) = delete;
    TCompressor& operator=(const TCompressor&) = delete;

    int64_t Encode(const TEncodeParams& AParams, const unsigned char* ABits, size_t AStride)
    {
        if (!GuardEncode(&FErr, &FInfo, &AParams, ABits, AStride))
            RaiseFromContext(FErr);
        return FDest.Written;
    }

private:
    TErrorContext FErr;
    jpeg_compress_struct FInfo;
    TStreamDest FDest;
    bool FCreated = false;
};

void CheckStream(TStream* AStream)
{
    if (!AStream)
        throw EJPEGError(QStringLiteral("Kein Datenstrom angegeben"));
}

}   // namespace

bool LoadLibJPEG(const QString&)
{
    ++GLibUsers;
    return true;
}

void UnloadLibJPEG()
{
    // The count never falls below 0. If two threads release the last user at once, one stores 0;
    // the other's exchange fails, reloads n as 0 and ends the loop.
    int n = GLibUsers.load();
    while (n > 0 && !GLibUsers.compare_exchange_weak(n, n - 1)) {
    }
}

bool LibJPEGLoaded()
{
    return true;
}

void ReadJPEG(TStream* AStream, TBitmap32& ABitmap, int32_t AScale)
{
    // Stands outside the try block, so a missing stream leaves the caller's bitmap as it was,
    // while later failures clear it.
    CheckStream(AStream);
    static constexpr unsigned kDenoms[4] = {1, 2, 4, 8};
    // AScale halves the picture that many times: 2 picks the denominator 4, so 4000 x 3000 becomes
    // 1000 x 750. Values outside 0 to 3 are clamped, 7 to 3 and -1 to 0.
    const TDecodeParams params{JCS_EXT_BGRA, kDenoms[std::clamp(AScale, 0, 3)], JDCT_FLOAT, FALSE};
    try {
        TDecompressor dec(AStream);
        int w = 0, h = 0, comps = 0;
        dec.ReadHeader(params, w, h, comps);
        // The stride below assumes four bytes per pixel; with any other count the rows would not
        // fit the bitmap.
        if (comps != 4)
            RaiseUnsupportedColors();
        ABitmap.SetSize(w, h);
        dec.Decode(reinterpret_cast<unsigned char*>(ABitmap.Bits()), size_t(w) * 4);
    } catch (...) {
        ABitmap.Delete();
        throw;
    }
}

void WriteJPEG(const TBitmap32& ABitmap, TStream* AStream, int32_t AQuality)
{
    CheckStream(AStream);
    TCompressor enc(AStream);
    const TEncodeParams params{unsigned(ABitmap.Width()), unsigned(ABitmap.Height()), 4, JCS_EXT_BGRA,
                               std::clamp(AQuality, 1, 100), false, 2, WriteJPEGComment};
    enc.Encode(params, reinterpret_cast<const unsigned char*>(ABitmap.Bits()), size_t(ABitmap.Width()) * 4);
}

void WriteJPEGFromBitmap(const QImage& ABitmap, TStream* AStream, int32_t AQuality)
{
    WriteJPEG(TBitmap32(ABitmap), AStream, AQuality);
}

int64_t ReadJPEG24(TStream* AStream, QImage& ABitmap)
{
    CheckStream(AStream);
    const TDecodeParams params{JCS_RGB, 1, JDCT_ISLOW, TRUE};
    try {
        TDecompressor dec(AStream);
        int w = 0, h = 0, comps = 0;
        dec.ReadHeader(params, w, h, comps);
        if (comps != 3)
            RaiseUnsupportedColors();
        QImage img(w, h, QImage::Format_RGB888);
        if (img.isNull())
            throw EJPEGError(Exception::Fmt(QStringLiteral("Das Bild ist zu groß (%d x %d Pixel)"), w, h));
        // QImage pads its rows to a multiple of 4 bytes, so the stride has to come from the image:
        // 5 pixels take 15 bytes but the row 16.
        const int64_t n = dec.Decode(img.bits(), size_t(img.bytesPerLine()));
        // The caller's image is replaced only after a complete decode; on failure it becomes a
        // null image, and its old content is gone too.
        ABitmap = std::move(img);
        return n;
    } catch (...) {
        ABitmap = QImage();
        throw;
    }
}

int64_t WriteJPEG24(const QImage& ABitmap, TStream* AStream, int32_t AQuality, bool AGrayscale)
{
    CheckStream(AStream);
    // This local keeps the converted pixels alive while the encoder reads from them.
    const QImage img = ABitmap.format() == QImage::Format_RGB888 ? ABitmap
                                                                 : ABitmap.convertToFormat(QImage::Format_RGB888);
    TCompressor enc(AStream);
    const TEncodeParams params{unsigned(img.width()), unsigned(img.height()), 3, JCS_RGB,
                               std::clamp(AQuality, 1, 100), AGrayscale, 0, nullptr};
    return enc.Encode(params, img.constBits(), size_t(img.bytesPerLine()));
}

}   // namespace QLib4GraphicLibJPEG
