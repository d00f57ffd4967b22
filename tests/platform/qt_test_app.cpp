#include <QApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// The platform tests share one QApplication on the offscreen platform.
class QtEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        _app = std::make_unique<QApplication>(_argc, _argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override {
        // Pooled image work still starting would read what the application frees.
        QThreadPool::globalInstance()->waitForDone();
        _app.reset();
    }

  private:
    int _argc = 1;
    char _name[16] = "platform_tests";
    char* _argv[2] = {_name, nullptr};
    std::unique_ptr<QApplication> _app;
};

[[maybe_unused]] testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
