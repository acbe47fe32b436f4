/*
 * Tests run_on_joined_thread, which starts a named thread with a chosen stack size, runs the body
 * on it and blocks until it ends. It returns a ThreadFailure of kind Panic when the body throws,
 * or Start when the thread cannot be created. The file also checks build_context_on_thread, which
 * builds the application context over a given asset set.
 */
#include "lib/context_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

namespace wrenlow {
namespace {

// Reads the calling thread's stack size through the glibc extension pthread_getattr_np, and frees
// the attribute object afterwards.
std::size_t current_stack_size() {
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

TEST(ContextThread, runsTheBodyOnANamedThreadWithTheRequestedStackAndWaitsForIt) {
  std::size_t stack = 0;
  std::thread::id body_thread;
  // Linux thread names hold at most 15 bytes plus the NUL; create-context is 14 bytes and fits.
  char name[16] = {};
  bool finished = false;
  auto ran = run_on_joined_thread("create-context", CONTEXT_THREAD_STACK, [&] {
    stack = current_stack_size();
    body_thread = std::this_thread::get_id();
    pthread_getname_np(pthread_self(), name, sizeof name);
    finished = true;
  });
  ASSERT_TRUE(ran.has_value());
  EXPECT_TRUE(finished) << "the call returns only after the body";
  EXPECT_EQ(CONTEXT_THREAD_STACK, 8'388'608u);
  // At least, not equal: the system may round the stack size up.
  EXPECT_GE(stack, CONTEXT_THREAD_STACK);
  EXPECT_NE(body_thread, std::this_thread::get_id());
  EXPECT_STREQ(name, "create-context");
}

TEST(ContextThread, reportsABodyThatThrowsAsAPanic) {
  ::testing::internal::CaptureStderr();
  auto ran = run_on_joined_thread("create-context", CONTEXT_THREAD_STACK,
                                  [] { throw std::runtime_error("configuration rejected"); });
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error().kind, ThreadFailure::Kind::Panic);
  EXPECT_EQ(ran.error().message, "configuration rejected");
  EXPECT_NE(err.find("thread 'create-context' failed: configuration rejected"), std::string::npos) << err;
}

TEST(ContextThread, reportsAThreadThatCannotStartWithTheStackSizeAndTheSystemsError) {
  bool ran_body = false;
  // More stack than the address space can hold: creating the thread fails.
  const std::size_t impossible = std::size_t{1} << 62;
  auto ran = run_on_joined_thread("create-context", impossible, [&] { ran_body = true; });
  ASSERT_FALSE(ran.has_value());
  EXPECT_FALSE(ran_body);
  EXPECT_EQ(ran.error().kind, ThreadFailure::Kind::Start);
  // 2^62 bytes are 2^42 MiB.
  EXPECT_TRUE(ran.error().message.starts_with("unable to create thread with 4398046511104MiB stack: "))
      << ran.error().message;
  EXPECT_GT(ran.error().message.size(), std::string("unable to create thread with 4398046511104MiB stack: ").size())
      << "the system's error follows";
}

TEST(ContextThread, buildsTheApplicationContextOverTheGivenAssets) {
  // The context keeps the address of the given set, so the set must outlive the context; the
  // config's first window is main.
  const assets::AssetSet empty{};
  auto context = build_context_on_thread(empty);
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->assets, &empty);
  ASSERT_NE(context->config, nullptr);
  EXPECT_EQ(context->config->windows.front().label, "main");
}

}  // namespace
}  // namespace wrenlow
