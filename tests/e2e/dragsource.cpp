// A file manager's drag, for end-to-end drop tests: a small window at X,Y that starts dragging
// the given files (text/uri-list) when the mouse is pressed on it. Prints "ready" once it is on
// screen and "ended ACTION" when the drag is over; ends on CTRL-C or after 20 seconds.
// Usage: dragsource X Y PATH...
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace
{

class Source : public QWidget
{
  public:
    explicit Source(QList<QUrl> urls) : urls_(std::move(urls)) {}

  protected:
    void mousePressEvent(QMouseEvent *) override
    {
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setUrls(urls_);
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        std::printf("ended %s\n", action == Qt::CopyAction   ? "copy"
                                  : action == Qt::MoveAction ? "move"
                                  : action == Qt::LinkAction ? "link"
                                                             : "none");
        std::fflush(stdout);
        // The target fetches the files' names after the drop: stay to answer it, as a file
        // manager does, until told to end (or a while has passed).
        QTimer::singleShot(20000, qApp, &QApplication::quit);
    }

  private:
    QList<QUrl> urls_;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: dragsource X Y PATH...\n");
        return 20;
    }
    QList<QUrl> urls;
    for (int i = 3; i < argc; ++i)
        urls.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    Source w(urls);
    w.setWindowTitle(QStringLiteral("Drag source"));
    w.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), 120, 80);
    w.show();
    while (!w.windowHandle() || !w.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}
