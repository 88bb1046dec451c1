// How the video view chooses between drawing with OpenGL and drawing in software.
#include "features/player/views/player_video_view.h"

#include <QtTest>

class TestPlayerVideoView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void renderPath_data();
    void renderPath();
};

void TestPlayerVideoView::renderPath_data()
{
    using Path = PlayerVideoView::RenderPath;
    QTest::addColumn<QString>("override");
    QTest::addColumn<bool>("hasContext");
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<Path>("expected");
    QTest::newRow("Mesa llvmpipe") << "" << true << "llvmpipe (LLVM 15.0.6, 256 bits)" << Path::Software;
    QTest::newRow("Mesa softpipe") << "" << true << "softpipe" << Path::Software;
    QTest::newRow("Mesa swrast") << "" << true << "Software Rasterizer (swrast)" << Path::Software;
    QTest::newRow("Windows WARP") << "" << true << "Microsoft Basic Render Driver" << Path::Software;
    QTest::newRow("WARP behind ANGLE") << "" << true << "ANGLE (Microsoft, WARP Direct3D11 vs_5_0 ps_5_0)"
                                       << Path::Software;
    QTest::newRow("Windows GDI") << "" << true << "GDI Generic" << Path::Software;
    QTest::newRow("Intel GPU") << "" << true << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << Path::OpenGl;
    QTest::newRow("NVIDIA GPU") << "" << true << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << Path::OpenGl;
    QTest::newRow("AMD GPU") << "" << true << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)" << Path::OpenGl;
    QTest::newRow("VMware's GPU passthrough") << "" << true << "SVGA3D; build: RELEASE;  LLVM;" << Path::OpenGl;
    QTest::newRow("no GL context at all") << "" << false << "" << Path::Software;
    QTest::newRow("gl asked on llvmpipe") << "gl" << true << "llvmpipe (LLVM 15.0.6, 256 bits)" << Path::OpenGl;
    QTest::newRow("sw asked on a GPU") << " SW " << true << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << Path::Software;
    QTest::newRow("unknown ask is no ask") << "vulkan" << true << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << Path::OpenGl;
}

void TestPlayerVideoView::renderPath()
{
    QFETCH(QString, override);
    QFETCH(bool, hasContext);
    QFETCH(QString, renderer);
    QFETCH(PlayerVideoView::RenderPath, expected);
    const std::optional<QString> glRenderer = hasContext ? std::optional<QString>(renderer) : std::nullopt;
    QCOMPARE(PlayerVideoView::renderPathFor(override, glRenderer), expected);
}

QTEST_GUILESS_MAIN(TestPlayerVideoView)
#include "tst_player_video_view.moc"
