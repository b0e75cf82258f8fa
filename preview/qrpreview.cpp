#include "preview/qrpreview.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "platform/metafile/metafile.h"
#include "preview/printdialog.h"
#include "preview/qrprev.h"
#include "preview/qrprgres.h"

namespace talvik {

namespace {

// Fills the GDI rectangle (l, t, r, b): right and bottom edges excluded.
void FillGdiRect(QPainter& p, int l, int t, int r, int b, const QColor& c) {
    if (r > l && b > t) p.fillRect(QRect(l, t, r - l, b - t), c);
}

// The notice on the area of a page that cannot be shown: the page number and the reason, dark red
// on the white page, sized to the page so that thumbnails show it too.
void DrawPageNotice(QPainter& Canvas, const QRect& page, int pageNumber, const QString& reason) {
    const QRect area =
        page.adjusted(page.width() / 12, page.height() / 12, -page.width() / 12, -page.height() / 12);
    if (area.width() < 8 || area.height() < 8) return;
    Canvas.save();
    QFont font = Canvas.font();
    font.setPixelSize(std::clamp(page.width() / 24, 6, 18));
    Canvas.setFont(font);
    Canvas.setPen(QColor(160, 0, 0));
    Canvas.drawText(area, Qt::AlignCenter | Qt::TextWordWrap,
                    QStringLiteral("Seite %1 kann nicht angezeigt werden:\n%2").arg(pageNumber).arg(reason));
    Canvas.restore();
}

}  // namespace

void DrawPreviewPage(const Metafile* metafile, QPainter& Canvas, const QRect& Rect, bool frameOnly,
                     int pageNumber, const QString& failure) {
    if (!metafile && !frameOnly) return;
    const int L = Rect.left();
    const int T = Rect.top();
    const int R = Rect.left() + Rect.width();
    const int B = Rect.top() + Rect.height();
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    // The outline of the white rectangle is drawn with a white pen, so it covers the same pixels as
    // its fill: (L+1, T+1) up to but excluding (R-3, B-3).
    FillGdiRect(Canvas, L + 1, T + 1, R - 3, B - 3, Qt::white);
    QString broken = failure;
    if (metafile) {
        const QString reason = PlayPage(*metafile, Canvas, QRectF(L, T, R - L, B - T));
        if (broken.isEmpty()) broken = reason;
    }
    if (!broken.isEmpty())
        DrawPageNotice(Canvas, QRect(L + 1, T + 1, R - L - 4, B - T - 4), pageNumber, broken);
    // Frame: lines (L,T)-(L,B-3)-(R-3,B-3)-(R-3,T)-(L,T); each segment leaves out its end point, which
    // the next one draws, so the closed outline is every pixel of those rows and columns.
    const QColor black(Qt::black);
    FillGdiRect(Canvas, L, T, L + 1, B - 2, black);
    FillGdiRect(Canvas, L, B - 3, R - 2, B - 2, black);
    FillGdiRect(Canvas, R - 3, T, R - 2, B - 2, black);
    FillGdiRect(Canvas, L, T, R - 2, T + 1, black);
    FillGdiRect(Canvas, R - 2, T + 2, R, B, black);  // right shadow
    FillGdiRect(Canvas, L + 2, B - 2, R, B, black);  // bottom shadow
    Canvas.restore();
}

// ---------------------------------------------------------------------------------------------------
// TQRPreviewImage

TQRPreviewImage::TQRPreviewImage(QWidget* AOwner) : QWidget(AOwner) {
    resize(100, 50);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

TQRPreviewImage::~TQRPreviewImage() = default;

void TQRPreviewImage::SetPageNumber(int Value) {
    FPageNumber = Value;
    FMetafile.reset();
    FPageError.clear();
    try {
        if (FQRPrinter) FMetafile = FQRPrinter->GetPage(Value);
    } catch (const std::exception& e) {
        // A page the store cannot decode shows why on its page area.
        FMetafile.reset();
        FPageError = QString::fromUtf8(e.what());
    }
    if (isVisible()) repaint();
}

void TQRPreviewImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawPreviewPage(FMetafile.get(), painter, QRect(0, 0, width(), height()), !FPageError.isEmpty(),
                    FPageNumber, FPageError);
}

void TQRPreviewImage::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    if (Handlers.OnMouseDown) Handlers.OnMouseDown(this, event);
}

void TQRPreviewImage::mouseMoveEvent(QMouseEvent* event) {
    if (Handlers.OnMouseMove) Handlers.OnMouseMove(this, event);
}

void TQRPreviewImage::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (Handlers.OnMouseUp) Handlers.OnMouseUp(this, event);
    if (click && Handlers.OnClick) Handlers.OnClick(this);
}

void TQRPreviewImage::mouseDoubleClickEvent(QMouseEvent* event) {
    if (Handlers.OnDblClick) Handlers.OnDblClick(this);
    if (Handlers.OnMouseDown) Handlers.OnMouseDown(this, event);
}

void TQRPreviewImage::dragMoveEvent(QDragMoveEvent* event) {
    if (Handlers.OnDragOver) Handlers.OnDragOver(this, event);
}

void TQRPreviewImage::dropEvent(QDropEvent* event) {
    if (Handlers.OnDragDrop) Handlers.OnDragDrop(this, event);
    if (Handlers.OnEndDrag) Handlers.OnEndDrag(this);
}

// ---------------------------------------------------------------------------------------------------
// TQRPreview

TQRPreview::TQRPreview(QWidget* AOwner) : QAbstractScrollArea(AOwner) {
    FPreviewImage = new TQRPreviewImage(viewport());
    FPreviewImage->move(0, 0);
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    resize(250, 250);
}

TQRPreview::~TQRPreview() {
    if (FQRPrinter) SetQRPrinter(nullptr);
}

void TQRPreview::SetQRPrinter(TQRPrinter* Value) {
    if (FQRPrinter && FQRPrinter->Client() == this) {
        FQRPrinter->SetShowingPreview(false);
        FQRPrinter->SetClient(nullptr);
    }
    FQRPrinter = Value;
    FPreviewImage->SetQRPrinter(Value);
    if (Value) {
        Value->SetClient(this);
        Value->SetShowingPreview(true);
    }
    SetPageNumber(1);
    FPreviewImage->SetPageNumber(1);
    viewport()->update();
    FPreviewImage->Handlers = Handlers;
}

void TQRPreview::ReleaseQRPrinter(TQRPrinter*) {
    // The printer object is going away and will not be touched again: forget it without calling it.
    FQRPrinter = nullptr;
    FPreviewImage->SetQRPrinter(nullptr);
    FPreviewImage->SetPageNumber(FPreviewImage->PageNumber());
    if (OnPrinterReleased) OnPrinterReleased();
}

void TQRPreview::SetPageNumber(int Value) {
    if ((Value == FPageNumber && FPreviewImage->ImageOK()) || Value <= 0 || !FQRPrinter ||
        Value > FQRPrinter->PageCount())
        return;
    FPreviewImage->SetPageNumber(Value);
    FPageNumber = Value;
    SetVertPosition(0);
    SetHorzPosition(0);
}

void TQRPreview::SetZoom(int Value) {
    if (!ZoomInRange(Value)) return;
    FZoomState = qrZoomOther;
    FZoom = Value;
    UpdateZoom();
}

PageMetrics TQRPreview::Metrics() const {
    if (!FQRPrinter) return PageMetrics::Unbound();
    PageMetrics m;
    m.hasPrinter = true;
    m.paperWidthValue = FQRPrinter->PaperWidthValue();
    m.paperLengthValue = FQRPrinter->PaperLengthValue();
    m.xFactor = static_cast<double>(FQRPrinter->XFactor());
    m.yFactor = static_cast<double>(FQRPrinter->YFactor());
    return m;
}

void TQRPreview::UpdateZoom() {
    const PageMetrics m = Metrics();
    const int w = m.ImageWidth(FZoom);
    const int h = m.ImageHeight(FZoom);
    imageLeft_ = CentredOffset(width(), w);
    imageTop_ = CentredOffset(height(), h);
    FPreviewImage->resize(w, h);
    LayoutImage();
    SetVertPosition(0);
    SetHorzPosition(0);
    FPreviewImage->SetZoom(FZoom);
}

void TQRPreview::ZoomToFit() {
    SetZoom(Metrics().FitZoom(width(), height()));
    UpdateZoom();
    FZoomState = qrZoomToFit;
}

void TQRPreview::ZoomToWidth() {
    SetZoom(Metrics().WidthZoom(width()));
    UpdateZoom();
    FZoomState = qrZoomToWidth;
}

void TQRPreview::ReapplyZoom() {
    if (FZoomState == qrZoomToFit)
        ZoomToFit();
    else if (FZoomState == qrZoomToWidth)
        ZoomToWidth();
    UpdateZoom();
}

void TQRPreview::UpdateImage() {
    if (!FPreviewImage || FPreviewImage->ImageOK() || !FQRPrinter) return;
    if (FPreviewImage->PageNumber() > FQRPrinter->AvailablePages()) return;
    if (FQRPrinter->ParentReport() && FQRPrinter->ParentReport()->PrevInitialZoom == qrZoomToWidth)
        ZoomToWidth();
    FPreviewImage->SetPageNumber(FPreviewImage->PageNumber());
}

void TQRPreview::MessagePageAvailable(int wParam) {
    if (wParam == FPageNumber) UpdateImage();
    if (OnPageAvailable) OnPageAvailable(this, wParam);
}

void TQRPreview::MessageProgress(int wParam) {
    if (OnProgressUpdate) OnProgressUpdate(this, wParam);
}

int TQRPreview::VertPosition() const {
    return verticalScrollBar()->value();
}
int TQRPreview::HorzPosition() const {
    return horizontalScrollBar()->value();
}
int TQRPreview::VertIncrement() const {
    return verticalScrollBar()->singleStep();
}
int TQRPreview::VertRange() const {
    return imageTop_ + FPreviewImage->height();
}
void TQRPreview::SetVertPosition(int Value) {
    verticalScrollBar()->setValue(Value);
}
int TQRPreview::HorzIncrement() const {
    return horizontalScrollBar()->singleStep();
}
void TQRPreview::SetHorzPosition(int Value) {
    horizontalScrollBar()->setValue(Value);
}

void TQRPreview::LayoutImage() {
    // The scroll ranges cover the page with its centring offset, like a scroll box whose range is
    // the extent of its children.
    QSize vp = viewport()->size();
    // A page that fits the control without scroll bars gets none, also when bars shown for an
    // earlier, larger page (or a smaller control) have narrowed the viewport meanwhile.
    const QSize whole = maximumViewportSize();
    if (imageLeft_ + FPreviewImage->width() <= whole.width() &&
        imageTop_ + FPreviewImage->height() <= whole.height())
        vp = whole;
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, std::max(0, imageLeft_ + FPreviewImage->width() - vp.width()));
    h->setPageStep(std::max(1, vp.width()));
    v->setRange(0, std::max(0, imageTop_ + FPreviewImage->height() - vp.height()));
    v->setPageStep(std::max(1, vp.height()));
    FPreviewImage->move(imageLeft_ - h->value(), imageTop_ - v->value());
}

void TQRPreview::scrollContentsBy(int, int) {
    FPreviewImage->move(imageLeft_ - horizontalScrollBar()->value(),
                        imageTop_ - verticalScrollBar()->value());
}

bool TQRPreview::event(QEvent* event) {
    if (TQRMessageEvent::isQRMessage(event)) {
        const auto* message = static_cast<const TQRMessageEvent*>(event);
        const int wParam = static_cast<int>(message->wParam());
        if (message->message() == CM_QRPROGRESSUPDATE) MessageProgress(wParam);
        if (message->message() == CM_QRPAGEAVAILABLE) MessagePageAvailable(wParam);
        return true;
    }
    const bool result = QAbstractScrollArea::event(event);
    if (event->type() == QEvent::Resize) ReapplyZoom();
    return result;
}

bool TQRPreview::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::Resize: {
            const bool result = QAbstractScrollArea::viewportEvent(event);
            LayoutImage();
            return result;
        }
        case QEvent::MouseButtonPress:
            if (Handlers.OnMouseDown) Handlers.OnMouseDown(this, static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseMove:
            if (Handlers.OnMouseMove) Handlers.OnMouseMove(this, static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseButtonRelease:
            if (Handlers.OnMouseUp) Handlers.OnMouseUp(this, static_cast<QMouseEvent*>(event));
            if (Handlers.OnClick && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                Handlers.OnClick(this);
            break;
        case QEvent::MouseButtonDblClick:
            if (Handlers.OnDblClick) Handlers.OnDblClick(this);
            break;
        default:
            break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TQRPreview::keyPressEvent(QKeyEvent* event) {
    // The window pages and scrolls with the keys itself; a scroll area's own arrow handling would
    // move the page a second time.
    event->ignore();
}

void TQRPreview::wheelEvent(QWheelEvent* event) {
    TakeWheel(event);
}

void TQRPreview::TakeWheel(QWheelEvent* event) {
    if (!OnMouseWheelDown && !OnMouseWheelUp) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    int vertical = event->angleDelta().y();
    int sideways = event->angleDelta().x();
    // Shift turns the wheel sideways, as in every other viewer.
    if (modifiers & Qt::ShiftModifier) {
        sideways += vertical;
        vertical = 0;
    }
    if (sideways != 0) {
        // Positive towards the left, as a scroll bar takes it.
        const int notches = TakeWheelNotches(sidewaysRemainder_, sideways);
        SetHorzPosition(HorzPosition() - notches * HorzIncrement());
    }
    if (vertical == 0) return;
    const int notches = TakeWheelNotches(wheelRemainder_, vertical);
    if (modifiers & Qt::ControlModifier) {
        if (notches != 0 && OnWheelZoom) OnWheelZoom(this, notches);
        return;
    }
    for (int i = 0; i < -notches; ++i)
        if (OnMouseWheelDown) OnMouseWheelDown(this);
    for (int i = 0; i < notches; ++i)
        if (OnMouseWheelUp) OnMouseWheelUp(this);
}

void TQRPreview::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The control's enter event: the focus moving in from another control of the window. Focus
    // also comes back when a popup menu closes or the window is activated again; re-applying the
    // zoom then would throw the page back to its top left corner.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason)
        ReapplyZoom();
}

// ---------------------------------------------------------------------------------------------------
// Preview interface

QObject* TQRStandardPreviewInterface::Show(TQRPrinter* AQRPrinter) {
    TQRStandardPreview* window = TQRStandardPreview::CreatePreview(nullptr, AQRPrinter);
    window->Show();
    return window;
}

QObject* TQRStandardPreviewInterface::ShowModal(TQRPrinter* AQRPrinter) {
    TQRStandardPreview* window = TQRStandardPreview::CreatePreview(nullptr, AQRPrinter);
    window->exec();
    return nullptr;
}

void InstallStandardPreview() {
    PreviewInterfaceClass = [] { return std::make_unique<TQRStandardPreviewInterface>(); };
    InstallProgressForm();
    InstallPrintDialog();
}

}  // namespace talvik
