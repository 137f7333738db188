/*
 * Checks ViewHistory. SetFull sets the full range and clears history, and ZoomAt, Pan, Show and
 * FullView each push a step that Back and Forward walk. A new step drops the forward steps,
 * Replace changes the view without a step, and zooming stops at kNarrowestView.
 */
#include "plot/view_history.h"

#include <gtest/gtest.h>

namespace kestavon::plot {
namespace {

TEST(ViewHistory, ZoomPanBackForwardAndFullView) {
  ViewHistory view;
  view.SetFull({1000, 2000});
  EXPECT_FALSE(view.CanGoBack());
  // The width goes from 1000 to 500. 1200 sat 20% in, so the new begin is 1200 - 0.2 × 500 = 1100.
  view.ZoomAt(1200, 0.5);  // the anchor stays put
  EXPECT_EQ(view.current(), (TimeRange{1100, 1600}));
  view.Pan(-100);
  EXPECT_EQ(view.current(), (TimeRange{1000, 1500}));
  view.Back();
  EXPECT_EQ(view.current(), (TimeRange{1100, 1600}));
  view.Back();
  EXPECT_EQ(view.current(), (TimeRange{1000, 2000}));
  EXPECT_FALSE(view.CanGoBack());
  view.Back();  // nothing further back: stays
  EXPECT_EQ(view.current(), (TimeRange{1000, 2000}));
  view.Forward();
  view.Forward();
  EXPECT_EQ(view.current(), (TimeRange{1000, 1500}));
  EXPECT_FALSE(view.CanGoForward());
  view.Back();
  view.Show({1300, 1400});  // a new step drops the forward list
  EXPECT_FALSE(view.CanGoForward());
  // FullView is itself a step, so Back after it returns to 1300..1400.
  view.FullView();
  EXPECT_EQ(view.current(), (TimeRange{1000, 2000}));
  view.Back();
  EXPECT_EQ(view.current(), (TimeRange{1300, 1400}));
}

TEST(ViewHistory, ADragReplacesWithoutHistoryAndZoomStopsAtAFewSeconds) {
  ViewHistory view;
  view.SetFull({0, 100});
  view.Replace({10, 110});
  view.Replace({20, 120});
  EXPECT_EQ(view.current(), (TimeRange{20, 120}));
  EXPECT_FALSE(view.CanGoBack());
  for (int i = 0; i < 50; ++i) view.ZoomAt(70, 0.5);
  EXPECT_EQ(view.current().width(), kNarrowestView);
  // UpdateFull widens the full range without touching the current view or history, unlike SetFull.
  view.UpdateFull({0, 1000});  // more records: view and history stay
  EXPECT_EQ(view.current().width(), kNarrowestView);
  EXPECT_TRUE(view.CanGoBack());
  view.FullView();
  EXPECT_EQ(view.current(), (TimeRange{0, 1000}));
  view.SetFull({500, 500});  // one instant
  // A zero-width full range is widened to 60 seconds centred on the instant.
  EXPECT_EQ(view.current(), (TimeRange{470, 530}));
  EXPECT_FALSE(view.CanGoBack());
}

}  // namespace
}  // namespace kestavon::plot
