#pragma once
// The preview control: one page of a printer object's report at a zoom, centred in a scrolling area.
//
// TQRPreview owns its TQRPreviewImage (the page itself, with its own copy of the page's metafile) and
// refers to a TQRPrinter it does not own. While bound, the printer object refers back to the control
// as its client and posts it progress (1024) and page-available (1025) events through the Qt event
// queue; the control hands those to its owner's OnProgressUpdate and OnPageAvailable. Whichever side
// is destroyed first undoes the binding, so neither keeps a reference to the other.
//
// Everything here runs on the GUI thread.

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "preview/previewmath.h"
#include "reportstore/qrprinter.h"

class QPainter;
class QMouseEvent;
class QWheelEvent;
class QDropEvent;
class QDragMoveEvent;

namespace talvik {

class TQRPreview;

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TMouseEvent = std::function<void(QObject* Sender, QMouseEvent* Event)>;
using TDragDropEvent = std::function<void(QObject* Sender, QDropEvent* Event)>;
using TDragOverEvent = std::function<void(QObject* Sender, QDragMoveEvent* Event)>;
using TQRPageAvailableEvent = std::function<void(QObject* Sender, int PageNum)>;
using TQRProgressUpdateEvent = std::function<void(QObject* Sender, int Progress)>;

// The pointer handlers a control offers; the preview copies its own onto the image when it binds a
// printer object, so that clicks over the page reach whoever handles them on the control.
struct TQRMouseHandlers {
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TDragDropEvent OnDragDrop;
    TDragOverEvent OnDragOver;
    TNotifyEvent OnEndDrag;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseMove;
    TMouseEvent OnMouseUp;
};

// Paints a page the way the preview and the thumbnails show it: white ground, the page stretched
// over (L, T, R, B), a black frame and a two-pixel shadow. Rectangles follow GDI: right and bottom
// edges are excluded. Without a metafile only the frame is drawn, and only when frameOnly is set.
// A page that cannot be read (failure, the reason) or that breaks while it plays shows a notice
// naming page number pageNumber and the reason on the page area.
void DrawPreviewPage(const talvik::Metafile* metafile, QPainter& Canvas, const QRect& Rect, bool frameOnly,
                     int pageNumber = 0, const QString& failure = {});

class TQRPreviewImage : public QWidget {
    Q_OBJECT
public:
    explicit TQRPreviewImage(QWidget* AOwner);
    ~TQRPreviewImage() override;

    TQRPrinter* QRPrinter() const { return FQRPrinter; }
    void SetQRPrinter(TQRPrinter* Value) { FQRPrinter = Value; }
    int PageNumber() const { return FPageNumber; }
    // Stores the page number and fetches that page from the printer object (none when it is not
    // available or cannot be decoded), then repaints at once. The range is the caller's business.
    void SetPageNumber(int Value);
    const talvik::Metafile* Metafile() const { return FMetafile.get(); }
    bool ImageOK() const { return FMetafile != nullptr; }
    int Zoom() const { return FZoom; }
    void SetZoom(int Value) { FZoom = Value; }

    TQRMouseHandlers Handlers;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TQRPrinter* FQRPrinter = nullptr;
    int FPageNumber = 1;
    std::unique_ptr<talvik::Metafile> FMetafile;
    QString FPageError;  // why the page cannot be shown; empty when it can
    int FZoom = 100;
    bool pressed_ = false;
};

class TQRPreview : public QAbstractScrollArea, public TQRPrinterClient {
    Q_OBJECT
public:
    explicit TQRPreview(QWidget* AOwner);
    ~TQRPreview() override;

    TQRPreviewImage* PreviewImage() const { return FPreviewImage; }
    TQRPrinter* QRPrinter() const { return FQRPrinter; }
    // Binds a printer object (or none): releases the old one if it still names this control as its
    // client, makes this control the new one's client, shows page 1 and copies the pointer handlers.
    void SetQRPrinter(TQRPrinter* Value);

    int PageNumber() const { return FPageNumber; }
    void SetPageNumber(int Value);
    int Zoom() const { return FZoom; }
    void SetZoom(int Value);
    TQRZoomState ZoomState() const { return FZoomState; }

    void ZoomToFit();
    void ZoomToWidth();
    void UpdateZoom();
    void UpdateImage();
    void ReapplyZoom();

    TQRPageAvailableEvent OnPageAvailable;
    TQRProgressUpdateEvent OnProgressUpdate;
    // Wheel steps, one call per notch; the owner decides what a step does (it pages in the window).
    std::function<void(QObject* Sender)> OnMouseWheelDown;
    std::function<void(QObject* Sender)> OnMouseWheelUp;
    // Wheel notches turned with Ctrl held, positive away from the user (zoom in).
    std::function<void(QObject* Sender, int notches)> OnWheelZoom;
    // A wheel turn over the control, or one the window passes on: plain turns go to
    // OnMouseWheelDown/Up, turns with Ctrl to OnWheelZoom; turns with Shift and those of a tilt
    // wheel scroll sideways, a line step per notch.
    void TakeWheel(QWheelEvent* event);
    TQRMouseHandlers Handlers;

    // The vertical scroll bar in the terms the window's keys use: position, line increment and the
    // whole range (the extent of the page, of which a control height is visible at a time).
    int VertPosition() const;
    void SetVertPosition(int Value);
    int VertIncrement() const;
    int VertRange() const;
    int HorzPosition() const;
    void SetHorzPosition(int Value);
    int HorzIncrement() const;

    // The page as the zoom arithmetic sees it: the bound printer object's paper, or Letter.
    PageMetrics Metrics() const;

    // Called by the printer object when it goes away first; OnPrinterReleased tells the owner.
    void ReleaseQRPrinter(TQRPrinter* printer) override;
    std::function<void()> OnPrinterReleased;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void LayoutImage();
    void MessagePageAvailable(int wParam);
    void MessageProgress(int wParam);

    TQRPreviewImage* FPreviewImage = nullptr;  // child widget, owned by Qt's parent chain
    int FPageNumber = 1;
    TQRPrinter* FQRPrinter = nullptr;
    int FZoom = 100;
    TQRZoomState FZoomState = qrZoomOther;
    int imageLeft_ = 0;
    int imageTop_ = 0;
    int wheelRemainder_ = 0;
    int sidewaysRemainder_ = 0;
};

// The preview interface the printer object instantiates through PreviewInterfaceClass; it opens
// the standard preview window. Call InstallStandardPreview once at program start; it installs the
// progress window and the print dialog as well.
class TQRStandardPreviewInterface : public TQRPreviewInterface {
public:
    QObject* Show(TQRPrinter* AQRPrinter) override;
    // Runs the window modally; it has closed and released itself on return, so none is returned.
    QObject* ShowModal(TQRPrinter* AQRPrinter) override;
};

void InstallStandardPreview();

// Plays a page metafile stretched into a rectangle of the painter. A damaged page is drawn up to
// the record where it breaks; the reason it broke is returned (empty when it played through).
QString PlayPage(const Metafile& page, QPainter& painter, const QRectF& target);

// The message after a print run from page first that page failed ended: the pages that went out,
// then the page that did not and why.
QString PrintRunMessage(int first, int failed, const QString& reason);

}  // namespace talvik
