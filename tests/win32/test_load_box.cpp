// Clean with a slow load: the load box, its three ways of cancelling, a load
// that ends while the box is open, and a load that fails. The load is a
// stand-in that runs until the test lets it end.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <string>

#include "core/failure.h"
#include "load_box.h"
#include "main_window.h"
#include "tools/pngwrite/png_write.h"
#include "window_test_support.h"

namespace vemora::win32::test {
namespace {

constexpr vemora::Rgb kOldMap{10, 120, 200};
constexpr vemora::Rgb kNewMap{200, 60, 20};

void WriteMap(const std::string& path, vemora::Rgb colour) {
  namespace pw = vemora::pngwrite;
  pw::Header header;
  header.width = header.height = 2;
  const pw::Bytes row{colour.r, colour.g, colour.b, colour.r, colour.g, colour.b};
  ASSERT_TRUE(pw::WriteFile(path, pw::Encode(header, {row, row})));
}

// A load the test drives: it reports the progress the test set and honours
// the stop; it ends only when the test lets it, then with a real load of
// the folder's Map.png or by throwing.
class GatedLoad {
 public:
  enum class End { kNotYet, kRealLoad, kThrow };

  MapLoading Loading() {
    MapLoading loading;
    loading.load = [this](const std::string& path, vemora::png::LoadObserver* observer) {
      return Run(path, observer);
    };
    loading.box_delay = milliseconds(0);
    return loading;
  }
  void SetProgress(std::uint64_t done, std::uint64_t total) {
    const std::lock_guard lock(mutex_);
    done_ = done;
    total_ = total;
  }
  void Let(End end) {
    const std::lock_guard lock(mutex_);
    end_ = end;
    changed_.notify_all();
  }
  bool SawStop() const { return saw_stop_; }
  int Calls() const { return calls_; }

 private:
  vemora::LoadedMap Run(const std::string& path, vemora::png::LoadObserver* observer) {
    ++calls_;
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!observer->Continue(done_, total_)) {
        saw_stop_ = true;
        vemora::LoadedMap stopped;
        stopped.outcome.load = vemora::png::Error::kStopped;
        return stopped;
      }
      if (end_ == End::kRealLoad) {
        lock.unlock();
        return vemora::LoadMap(path, observer);
      }
      if (end_ == End::kThrow) throw std::bad_alloc();
      // Asked again at least this often, as the reader asks once per block.
      changed_.wait_for(lock, milliseconds(2));
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t done_ = 0, total_ = 0;
  End end_ = End::kNotYet;
  std::atomic<bool> saw_stop_{false};
  std::atomic<int> calls_{0};
};

class LoadBoxTest : public testing::Test {
 protected:
  LoadBoxTest() { frm_.QuitOnClose = false; }

  // The window as after start-up with the old map, two points in the list,
  // then the slow load in place for the next Clean.
  void SetUp() override {
    WriteMap(run_.File("Map.png"), kOldMap);
    frm_.Create();
    frm_.DoCreate();
    frm_.Show(SW_SHOWNORMAL);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == frm_.Handle(); }));
    ASSERT_NE(frm_.ImageControl().Surface(), nullptr);
    frm_.Flow().Points().Append("-2800.0 2900.0");
    frm_.Flow().Points().Append("0.0 0.0");
    frm_.SetMapLoading(gated_.Loading());
    surface_ = frm_.ImageControl().Surface();
  }

  // "Clean" clicked: the handler runs through the window's bindings.
  void ClickClean() {
    SendMessageW(frm_.Handle(), WM_COMMAND, MAKEWPARAM(kButton1Id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(frm_.Button1));
  }

  void ExpectUnchanged() {
    EXPECT_EQ(frm_.ImageControl().Surface(), surface_) << "the surface was replaced";
    ASSERT_NE(frm_.ImageControl().Surface(), nullptr);
    EXPECT_EQ(frm_.ImageControl().Surface()->Pixel(0, 0), kOldMap);
    EXPECT_EQ(frm_.Points().Text(), "-2800.0 2900.0\r\n0.0 0.0\r\n");
  }

  FreshRun run_;
  TfrmMain frm_;
  GatedLoad gated_;
  const vemora::MapSurface* surface_ = nullptr;
};

TEST_F(LoadBoxTest, ShowsWhatLoadsAndHowFarAndCancelStopsIt) {
  struct Seen {
    std::wstring title, text, cancel;
    HWND focus = nullptr, cancel_button = nullptr;
    bool owner_enabled = true;
    int bar = -1;
  } seen;
  gated_.SetProgress(250, 1000);
  BoxWatch watch(kLoadBarId, [&](HWND box, DWORD thread) {
    seen.title = TextOf(box);
    seen.text = TextOf(GetDlgItem(box, kLoadTextId));
    seen.cancel_button = GetDlgItem(box, kLoadCancelId);
    seen.cancel = TextOf(seen.cancel_button);
    seen.focus = FocusOf(thread);
    seen.owner_enabled = IsWindowEnabled(frm_.Handle());
    // The bar follows the load.
    WaitFor([&] {
      DWORD_PTR pos = 0;
      SendMessageTimeoutW(GetDlgItem(box, kLoadBarId), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &pos);
      seen.bar = static_cast<int>(pos);
      return seen.bar == 250;
    });
    ClickAt(CentreOnScreen(seen.cancel_button));
  });
  ClickClean();
  EXPECT_EQ(watch.Join(), "");
  EXPECT_EQ(seen.title, AppTitle());
  const std::string absolute = vemora::AbsoluteName("Map.png");
  EXPECT_EQ(seen.text, L"Loading \"" + std::wstring(absolute.begin(), absolute.end()) + L"\"");
  EXPECT_EQ(seen.cancel, L"Cancel");
  EXPECT_EQ(seen.focus, seen.cancel_button);
  EXPECT_FALSE(seen.owner_enabled);
  EXPECT_EQ(seen.bar, 250) << "of " << LoadBarPosition(250, 1000);
  EXPECT_TRUE(gated_.SawStop());
  ExpectUnchanged();
  EXPECT_TRUE(IsWindowEnabled(frm_.Handle()));
}

TEST_F(LoadBoxTest, EscAndTheCloseButtonStopItToo) {
  const std::vector<std::pair<const char*, BoxWatch::Act>> ways = {
      {"Esc", [](HWND, DWORD) { PressKey(VK_ESCAPE); }},
      {"close button",
       [](HWND box, DWORD) {
         POINT at;
         if (CloseButtonOf(box, &at)) ClickAt(at);
       }},
  };
  for (const auto& [name, act] : ways) {
    SCOPED_TRACE(name);
    BoxWatch watch(kLoadBarId, act);
    ClickClean();
    EXPECT_EQ(watch.Join(), "");
    ExpectUnchanged();
  }
  EXPECT_EQ(gated_.Calls(), 2);
  EXPECT_TRUE(gated_.SawStop());
}

TEST_F(LoadBoxTest, ALoadThatEndsWhileTheBoxStandsClosesItAndCleanFinishes) {
  WriteMap(run_.File("Map.png"), kNewMap);
  BoxWatch watch(kLoadBarId, [&](HWND, DWORD) { gated_.Let(GatedLoad::End::kRealLoad); });
  ClickClean();
  EXPECT_EQ(watch.Join(), "");
  EXPECT_TRUE(watch.Acted());
  ASSERT_NE(frm_.ImageControl().Surface(), nullptr);
  EXPECT_EQ(frm_.ImageControl().Surface()->Pixel(0, 0), kNewMap);
  EXPECT_EQ(frm_.ImageControl().Surface()->Pixel(2, 2), (vemora::Rgb{255, 255, 255}));
  EXPECT_TRUE(frm_.Points().Empty());
  EXPECT_FALSE(gated_.SawStop());
}

TEST_F(LoadBoxTest, ALoadThatFailsIsReportedInTheErrorBoxAndChangesNothing) {
  frm_.SetCaption("Vemora - [0.0 0.0]");
  frm_.SetAppTitle("Vemora - [0.0 0.0]");
  std::wstring error_title, error_text;
  BoxWatch load(kLoadBarId, [&](HWND, DWORD) { gated_.Let(GatedLoad::End::kThrow); });
  // The error box, a message box with its text in the static 0xFFFF, comes
  // once the load box has gone.
  const DWORD test_thread = GetCurrentThreadId();
  std::string load_problem, error_problem;
  std::thread error_watch([&] {
    load_problem = load.Join();
    BoxWatch error(test_thread, 0xFFFF, [&](HWND box, DWORD) {
      error_title = TextOf(box);
      error_text = TextOf(GetDlgItem(box, 0xFFFF));
      PressKey(VK_RETURN);
    });
    error_problem = error.Join();
  });
  ClickClean();
  error_watch.join();
  EXPECT_EQ(load_problem, "");
  EXPECT_EQ(error_problem, "");
  EXPECT_EQ(error_title, L"Vemora - [0.0 0.0]");
  EXPECT_EQ(error_text, L"Out of memory.");
  ExpectUnchanged();
}

}  // namespace
}  // namespace vemora::win32::test
