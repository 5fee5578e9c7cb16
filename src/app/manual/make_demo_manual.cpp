// Writes the demo installation's manual: a small PDF with one chapter per step of the road, so
// the manual button opens a real file at a real page. Run by the build.
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>

namespace {

struct Chapter {
    const char* title;
    const char* text;
};

// Page n of the PDF is chapters[n - 1]; the language file's DynamicPage and StaticPage name
// pages 3 and 5.
constexpr Chapter kChapters[] = {
    {"Kalo Tool for Kalo ZIZ", "Demo manual of the workshop tool."},
    {"1 Settings", "Describe the vehicle and the kit, then upload and continue."},
    {"2 Data acquisition", "Drive load changes on petrol while the datalog records."},
    {"3 Analysis", "The wall-film analysis writes its results into data/result.txt."},
    {"4 Static adjustment", "Hold a steady load; the gain and dead time are corrected live."},
    {"5 Calibration library", "Adjust, convert, upload or delete stored calibrations."},
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-demo-manual OUT.pdf\n");
        return 2;
    }
    QPdfWriter pdf(QString::fromLocal8Bit(argv[1]));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(72);
    pdf.setTitle("Kalo Tool demo manual");
    QPainter p(&pdf);
    if (!p.isActive()) return 1;
    bool first = true;
    int page = 1;
    for (const Chapter& c : kChapters) {
        if (!first) pdf.newPage();
        first = false;
        p.setFont(QFont("Sans", 24, QFont::Bold));
        p.drawText(QRect(60, 80, 480, 60), Qt::AlignLeft, c.title);
        p.setFont(QFont("Sans", 12));
        p.drawText(QRect(60, 160, 480, 400), Qt::AlignLeft | Qt::TextWordWrap, c.text);
        p.drawText(QRect(60, 760, 480, 30), Qt::AlignHCenter, QString("- %1 -").arg(page++));
    }
    return p.end() ? 0 : 1;
}
