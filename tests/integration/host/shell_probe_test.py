#!/usr/bin/env python3
"""The shell's host -> page road in the real web view (with tests/integration/host/shell_probe):
events reach every listener of their name, channel messages sent from a worker thread arrive in
order before the late answer, a dropped call is still answered, the calls of a page that went
away are dropped and their resolvers told, and an exit asked for from a worker thread ends the
program with that status.

Usage: shell_probe_test.py --binary PATH   (under tests/support/xsession.sh)
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from wrenlow_driver import expect_equal, run_session_checks  # noqa: E402


def check_events_reach_listeners_of_their_name(app):
    seen = app.execute_async("""
        const done = arguments[arguments.length - 1];
        const host = globalThis.__wrenlowHost, seen = [];
        const a = host.listen('wrenlow://probe', e => seen.push(['a', e.payload]));
        host.listen('wrenlow://probe', e => seen.push(['b', e.payload]));
        host.listen('wrenlow://other', e => seen.push(['other', e.payload]));
        (async () => {
          const sent = await host.invoke('probe_emit', {event: 'wrenlow://probe', payload: {text: 'é\\u2028</script>'}});
          host.unlisten(a);
          await host.invoke('probe_emit', {event: 'wrenlow://probe', payload: null});
          const refused = await host.invoke('probe_emit', {event: 'bad name', payload: null});
          setTimeout(() => done({sent, refused, seen}), 200);
        })();""")
    expect_equal(seen["sent"], True, "a valid event name is accepted")
    expect_equal(seen["refused"], False, "an invalid event name is refused")
    expect_equal(seen["seen"], [["a", {"text": "é\u2028</script>"}], ["b", {"text": "é\u2028</script>"}], ["b", None]],
                 "events seen")


def check_channel_messages_arrive_in_order_before_the_answer(app):
    result = app.execute("""
        const host = globalThis.__wrenlowHost, messages = [];
        const id = host.openChannel(m => messages.push(m.n));
        const answer = await host.invoke('probe_channel', {onEvent: {__wrenlowChannel: id}, count: 200});
        return {answer, messages};""")
    expect_equal(result["answer"], "sent", "answer")
    expect_equal(result["messages"], list(range(200)), "channel messages")


def check_a_dropped_call_is_still_answered(app):
    expect_equal(app.invoke("probe_drop"), {"error": "Command probe_drop ended without an answer.", "type": "string"},
                 "dropped call")
    expect_equal(app.invoke("desktop_platform"), {"ok": "linux"}, "the program's commands behind the probe")


def check_calls_of_a_page_that_went_away_are_dropped(app):
    # Two calls held by the host, then the page reloads under them.
    app.execute_async("""
        const done = arguments[arguments.length - 1];
        const host = globalThis.__wrenlowHost;
        host.invoke('probe_hold');
        host.invoke('probe_hold');
        // Calls arrive in order: once this one is answered, both held calls are in the host.
        host.invoke('desktop_platform').then(() => {
          window.__probeOldPage = true;
          done(null);
          setTimeout(() => location.reload(), 50);
        });""")
    app.wait_until("return !window.__probeOldPage && document.readyState === 'complete' && !!globalThis.__wrenlowHost",
                   timeout=30)
    expect_equal(app.invoke("probe_held"), {"ok": [{"abandoned": True}, {"abandoned": True}]},
                 "the held calls' resolvers after their page went away")
    expect_equal(app.invoke("desktop_platform"), {"ok": "linux"}, "the new page's calls")


def check_exit_from_a_worker_thread(app):
    # The program may end before any answer travels back: the page asks only after the
    # driver has had its own.
    app.execute_async("""
        arguments[arguments.length - 1](null);
        setTimeout(() => globalThis.__wrenlowHost.invoke('probe_exit', {code: 7}), 100);""")
    expect_equal(app.wait_for_exit(timeout=15), 7, "exit status")


CHECKS = [
    check_events_reach_listeners_of_their_name,
    check_channel_messages_arrive_in_order_before_the_answer,
    check_a_dropped_call_is_still_answered,
    check_calls_of_a_page_that_went_away_are_dropped,
    check_exit_from_a_worker_thread,  # last: it ends the program
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    return run_session_checks(parser.parse_args().binary, CHECKS)


if __name__ == "__main__":
    sys.exit(main())
