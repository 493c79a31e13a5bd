// What a person waits for after opening a sound (its analysis, then the live noise loop and the waveform strip)
// runs just below the window's thread: the window comes first, and other busy programs do not starve the work.
#include "support/headless_frame.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "app/document/waveform.h"
#include "app/engine/live_noise.h"

namespace
{
std::atomic<int> analysis_nice{-100}, loop_nice{-100}, strip_nice{-100};

int own_nice()
{
	errno = 0;
	return getpriority(PRIO_PROCESS, gettid());
}

// The highest nice value seen in a cell.
void note_nice(std::atomic<int> *cell)
{
	const int n = own_nice();
	int seen = cell->load();
	while (n > seen && !cell->compare_exchange_weak(seen, n))
	{
	}
}

struct OpenedSound : HeadlessFrameTest
{
	void TearDown() override
	{
		HeadlessFrameTest::TearDown(); // the shut-down joins the threads that call the hooks
		live_noise_build_hook = NULL;
		waveform_run_hook = NULL;
	}
};
} // namespace

TEST_F(OpenedSound, TheAnalysisTheLoopAndTheStripRunJustBelowTheWindow)
{
	const std::string wav = chord_wav(dir, "chord.wav", 2.);
	anal_row_hook = [] { note_nice(&analysis_nice); };
	live_noise_build_hook = [] { note_nice(&loop_nice); };
	waveform_run_hook = [] { note_nice(&strip_nice); };
	start({wav});
	key[KEY_LIVE_SYNTH_REQ] = 1; // as the preferences ask at start-up
	ASSERT_TRUE(wait_for_load());
	ASSERT_TRUE(frames_until("the live noise loop prepared",
	                         []() { return loop_nice.load() != -100 && !live_noise_preparing.load(); }));
	waveform_worker_wait();
	ASSERT_NE(f->snd.live_noise, nullptr);

	const int window = own_nice(), below = window + VN_NICE_BACKGROUND < 19 ? window + VN_NICE_BACKGROUND : 19;
	EXPECT_EQ(analysis_nice.load(), below);
	EXPECT_EQ(loop_nice.load(), below);
	EXPECT_EQ(strip_nice.load(), below); // no run of the strip's worker at the lowest priority
}
