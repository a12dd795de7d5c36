"""How the soak run judges a leak: by the trend after the warm-up."""

import pytest

from harness import soak

pytestmark = pytest.mark.offscreen

MIB = soak.MIB


def run(resident_mib, every=10.0):
    return [(i * every, value * MIB) for i, value in enumerate(resident_mib)]


@pytest.mark.parametrize("samples, within", [
    # Flat after the first minute but for one sample a MiB higher, as Wine's
    # own memory moves.
    pytest.param(run([192.44] + [197.41] * 11 + [198.42] + [197.41] * 48), True,
                 id="one_passing_bump"),
    pytest.param(run([190] + [197.5, 196.5] * 30), True, id="noise_up_and_down"),
    # Growth before the first minute is the program settling, not a leak.
    pytest.param(run([150, 170, 190, 195, 196, 197] + [197.0] * 55), True, id="warm_up_growth"),
    # 4 KiB every second: 2.3 MiB over ten minutes.
    pytest.param(run([197 + i * 10 * 4 / 1024 for i in range(61)]), False, id="steady_leak"),
    pytest.param(run([197] * 31 + [197 + i * 0.1 for i in range(1, 31)]), False,
                 id="leak_in_the_second_half"),
])
def test_a_leak_is_judged_by_the_trend_after_the_warm_up(samples, within):
    growth, ok = soak.judge(samples, 600)
    assert ok == within, "growth %.3f MiB" % (growth / MIB)


def test_too_few_samples_cannot_be_judged():
    assert soak.judge(run([190, 197, 197, 197, 197, 197, 198]), 60) == (None, False)
