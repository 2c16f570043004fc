#pragma once
// A paint device that keeps the text drawn on it instead of pixels: each
// line (the runs on one baseline) with its left and right edge, for tests
// that read what a widget writes and whether it fits.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>
#include <algorithm>
#include <map>
#include <memory>

namespace FxTest {
struct TDrawnLine {
    QString Text;
    double Left = 0;
    double Right = 0;
};
// One run of text as drawn: its baseline, its left and right edge, how far
// its font reaches above and below the baseline, and whether the painter's
// clip cuts off a side of it (a text cut so shows no sign of it).
struct TDrawnRun {
    QString Text;
    double Left = 0;
    double Right = 0;
    int Baseline = 0;
    double Ascent = 0;
    double Descent = 0;
    bool Clipped = false;
};

class TTextRecorder : public QPaintDevice {
public:
    // Sized and with the resolution of AWidget, so fonts measure the same.
    explicit TTextRecorder(const QWidget* AWidget)
        : FSize(AWidget->size()), FDpiX(AWidget->logicalDpiX()), FDpiY(AWidget->logicalDpiY()),
          FEngine(std::make_unique<TEngine>(this))
    {
    }
    ~TTextRecorder() override = default;
    QPaintEngine* paintEngine() const override { return FEngine.get(); }

    // The lines from top to bottom.
    std::vector<TDrawnLine> Lines() const
    {
        std::vector<TDrawnLine> Out;
        for (const auto& [Y, Runs] : FRuns) {
            std::vector<std::pair<double, TRun>> Sorted(Runs.begin(), Runs.end());
            std::sort(Sorted.begin(), Sorted.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
            TDrawnLine L;
            L.Left = Sorted.front().first;
            for (const auto& [X, Run] : Sorted) {
                L.Text += Run.Text;
                L.Right = std::max(L.Right, X + Run.Width);
            }
            Out.push_back(L);
        }
        return Out;
    }

    // Every run, line by line from the top, each line from the left.
    std::vector<TDrawnRun> Runs() const
    {
        std::vector<TDrawnRun> Out;
        for (const auto& [Y, Line] : FRuns)
            for (const auto& [X, Run] : Line)
                Out.push_back({Run.Text, X, X + Run.Width, Y, Run.Ascent, Run.Descent, Run.Clipped});
        return Out;
    }

protected:
    int metric(PaintDeviceMetric AMetric) const override
    {
        switch (AMetric) {
        case PdmWidth: return FSize.width();
        case PdmHeight: return FSize.height();
        case PdmDpiX:
        case PdmPhysicalDpiX: return FDpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY: return FDpiY;
        case PdmWidthMM: return FSize.width() * 254 / (10 * FDpiX);
        case PdmHeightMM: return FSize.height() * 254 / (10 * FDpiY);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class TEngine : public QPaintEngine {
    public:
        explicit TEngine(TTextRecorder* AOwner) : QPaintEngine(AllFeatures), FOwner(AOwner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& APoint, const QTextItem& AItem) override
        {
            const QPointF At = painter()->transform().map(APoint);
            bool Clipped = false;
            if (painter()->hasClipping()) {
                // both in the painter's own coordinates
                const QRectF Clip = painter()->clipBoundingRect();
                Clipped = APoint.x() < Clip.left() - 0.5 || APoint.x() + AItem.width() > Clip.right() + 0.5;
            }
            FOwner->FRuns[qRound(At.y())].emplace(
                At.x(), TRun{AItem.width(), AItem.text(), AItem.ascent(), AItem.descent(), Clipped});
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        TTextRecorder* FOwner;
    };

    struct TRun {
        double Width;
        QString Text;
        double Ascent, Descent;
        bool Clipped;
    };
    QSize FSize;
    int FDpiX;
    int FDpiY;
    std::map<int, std::multimap<double, TRun>> FRuns;
    std::unique_ptr<TEngine> FEngine;
};
// The lines AWidget draws when it paints itself now.
inline std::vector<TDrawnLine> DrawnLines(QWidget* AWidget)
{
    TTextRecorder Drawn(AWidget);
    AWidget->render(&Drawn);
    return Drawn.Lines();
}
}   // namespace FxTest
