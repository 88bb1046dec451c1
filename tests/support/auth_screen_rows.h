#pragma once

#include "features/account/auth_desktop_screen_state.h"

#include <QString>
#include <QTest>

// The cases the sign-in page's state and its view are both tried on: the answers a sign-in is
// refused with, and the recovery steps whose call fails.
namespace AuthScreenRows {

// Columns status, reply and shown: a refused sign-in's answer and the text the page shows for it.
inline void addSignInRefusalRows()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("shown");
    QTest::newRow("server refusal") << 200 << R"({"flag":false,"message":"نام کاربری یا رمز عبور اشتباه است"})"
                                    << QStringLiteral("نام کاربری یا رمز عبور اشتباه است");
    QTest::newRow("ok without a usable session")
        << 200 << R"({"flag":true,"userID":0,"message":"x"})" << QStringLiteral("پاسخ لاگین ناقص است");
    QTest::newRow("refusal without text") << 200 << R"({"flag":false})" << QStringLiteral("خطا در ورود");
    QTest::newRow("server error") << 500 << R"({})"
                                  << QStringLiteral("سرور موقتا پاسخ\u200Cگو نیست. لطفا کمی بعد دوباره تلاش کنید.");
}

// Which columns the recovery rows carry: the view also names the button of the step.
enum class RecoveryColumns { stepAndPath, withButton };

// Columns step and failing (and button): the recovery step and the path whose call fails.
inline void addRecoveryFailureRows(RecoveryColumns columns)
{
    using Step = AuthDesktopScreenState::ForgotStep;
    struct Row
    {
        const char *name;
        Step step;
        const char *failing;
        const char *button;
    };
    static constexpr Row rows[] = {
        {"sending the code", Step::enterEmail, "/forgetPass", "recoverySend"},
        {"verifying the code", Step::verifyCode, "/confrimCode", "recoveryVerify"},
        {"changing the password", Step::setPassword, "/changePass", "recoveryChange"},
    };
    const bool withButton = columns == RecoveryColumns::withButton;
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("failing");
    if (withButton)
        QTest::addColumn<QString>("button");
    for (const Row &row : rows) {
        QTestData &data = QTest::newRow(row.name) << row.step << QString::fromUtf8(row.failing);
        if (withButton)
            data << QString::fromUtf8(row.button);
    }
}

} // namespace AuthScreenRows
