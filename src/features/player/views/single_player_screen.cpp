#include "features/player/views/single_player_screen.h"
#include "ui/spinner.h"

#include "core/async/detached.h"
#include "features/player/views/player_chrome.h"
#include "features/player/views/player_controls.h"
#include "features/player/views/player_subtitle_view.h"
#include "features/player/views/player_video_view.h"
#include "features/player/services/player_texts.h"
#include "ui/message_bar.h"
#include "ui/page_stack.h"
#include "ui/state_view.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

SinglePlayerScreen::SinglePlayerScreen(SinglePlayerParams params, QWidget *parent, MpvPlayer::Options playerOptions)
    : QWidget(parent), m_state(std::make_unique<SinglePlayerScreenState>(std::move(params), playerOptions))
{
    setObjectName(QStringLiteral("singlePlayerScreen"));
    setLayoutDirection(Qt::RightToLeft);
    // The picture covers the whole page and draws black where there is none: the page itself
    // paints nothing, so a new frame costs no repaint of the widgets under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);

    SinglePlayerScreenState *state = m_state.get();
    // A notice of a hand-over shows over the window even when the page has closed meanwhile.
    state->setHandOver([this](QString address) { return openExternalLinkOrCopy(this, std::move(address)); });
    m_view = new PlayerVideoView(state->player(), this);
    m_subtitleView = new PlayerSubtitleView(this);
    connect(state, &SinglePlayerScreenState::subtitleTextChanged, m_subtitleView, &PlayerSubtitleView::setText);
    m_spinner = PlayerChrome::loadingSpinner(this);
    m_errorOverlay = new StateView(StateView::Look::overlay, StateView::Kind::failed,
                                   {{}, {}, [state] { Detached::run(state, state->loadAndPlay()); }}, this);
    m_topBar = new PlayerChrome::TopBar([this] { close(); }, this);
    m_topBar->setTexts(PlayerTexts::playerTitleText(state->params()),
                       PlayerTexts::playerEpisodeMetaLine(state->params()));
    buildControls();
    if (state->player())
        connect(m_view, &PlayerVideoView::frameRendered, state, &SinglePlayerScreenState::pictureShown);
    connect(state, &SinglePlayerScreenState::changed, this, &SinglePlayerScreen::rebuild);
    // The subtitles stand on the picture: they follow its size as the player learns it.
    if (MpvPlayer *player = state->player())
        connect(player, &MpvPlayer::videoSizeChanged, this, &SinglePlayerScreen::layoutLayers);
    connect(state, &SinglePlayerScreenState::controlsChanged, this, &SinglePlayerScreen::updateControls);
    connect(state, &SinglePlayerScreenState::controlsVisibilityChanged, this, [this] {
        // Where the pointer rests as the controls hide is no movement: they must not come back
        // from under it.
        if (!m_state->controlsVisible())
            m_view->notePointerAt(QCursor::pos());
        fadeControls();
    });
    connect(state, &SinglePlayerScreenState::subtitleStyleChanged, this, &SinglePlayerScreen::applySubtitleStyle);
    connect(state, &SinglePlayerScreenState::subtitleOffsetApplied, this,
            &SinglePlayerScreen::syncSubtitleBottomPadding);
    connect(state, &SinglePlayerScreenState::noticeRequested, this, &SinglePlayerScreen::notice);
    connect(state, &SinglePlayerScreenState::replaceRequested, this, &SinglePlayerScreen::replaceForEpisode);
    rebuild();
}

SinglePlayerScreen::~SinglePlayerScreen()
{
    m_state->dispose();
    // The render context goes first, with the view's GL context current; then the player, with the
    // state.
    if (m_state->player())
        m_view->releaseRenderContext();
    m_state.reset();
}

void SinglePlayerScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        // After the first frame: the subtitles' place and the window's full-screen state.
        QTimer::singleShot(0, m_state.get(), [state = m_state.get()] { state->afterFirstFrame(); });
        m_state->start();
    }
}

QCoro::Task<> SinglePlayerScreen::openExternalLinkOrCopy(QWidget *context, QString address)
{
    // The opener may answer after the player has closed: its notice then shows over the window.
    const QPointer<QWidget> target(context ? context->window() : nullptr);
    co_await SinglePlayerScreenState::openExternalLinkOrCopy(std::move(address), [target](const QString &text) {
        if (target)
            MessageBar::of(target)->showMessage(text, kNoticeDuration);
    });
}

void SinglePlayerScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (m_state->windowFullscreen()) {
        SinglePlayerScreenState *state = m_state.get();
        Detached::run(state, state->toggleWindowFullscreen());
        return;
    }
    close();
}

void SinglePlayerScreen::close()
{
    if (PageStack *stack = PageStack::of(this))
        stack->pop(this);
}

void SinglePlayerScreen::rebuild()
{
    m_spinner->setVisible(m_state->busy());
    m_errorOverlay->setVisible(m_state->errorMessage().has_value());
    m_view->setFill(m_state->fillVideo());
    applySubtitleStyle();
    if (m_state->errorMessage())
        m_errorOverlay->setMessage(*m_state->errorMessage());
    layoutLayers();
    updateControls();
}

void SinglePlayerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

QRect SinglePlayerScreen::pictureRect(const QSize &view, const QSize &video, bool fill)
{
    // Filled (cropped) or of no known size, the picture covers the view; fitted, it stands in the
    // middle at its own shape.
    if (fill || video.isEmpty() || view.isEmpty())
        return QRect(QPoint(0, 0), view);
    const QSize fitted = video.scaled(view, Qt::KeepAspectRatio);
    return QRect(QPoint((view.width() - fitted.width()) / 2, (view.height() - fitted.height()) / 2), fitted);
}

void SinglePlayerScreen::layoutLayers()
{
    m_view->setGeometry(rect());
    m_subtitleView->setGeometry(rect());
    m_subtitleView->setPicture(
        pictureRect(size(), m_state->player() ? m_state->player()->videoSize() : QSize(), m_state->fillVideo()));
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_errorOverlay->setGeometry(rect());
    m_topBar->setGeometry(0, 0, width(), PlayerChrome::TopBar::kHeight);
    const int bottomHeight = m_bottom->sizeHint().height();
    m_bottom->setGeometry(0, height() - bottomHeight, width(), bottomHeight);
    liftSubtitles(false);
    m_subtitleView->raise();
    m_spinner->raise();
    m_errorOverlay->raise();
    m_topBar->raise();
    m_bottom->raise();
}
