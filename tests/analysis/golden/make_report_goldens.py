#!/usr/bin/env python3
"""Writes the golden performance reports of the fixture runs in this folder.

Each report is built here from the report's line layout and the statistics
formulas, independently of the C++ code, from the same fixture inputs that
tests/analysis/performance_report_test.cpp feeds through the run links.
Run it from anywhere: python3 make_report_goldens.py
"""
import datetime
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OLE_BASE = datetime.datetime(1899, 12, 30)


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def date_text(ole, fmt='%Y-%m-%d'):
    return (OLE_BASE + datetime.timedelta(days=ole)).strftime(fmt)


def amount(v, digits=0):
    if v == 0:
        return '0000'
    if digits == 0:
        a = abs(v)
        digits = 7 if a < 0.00999 else 4 if a < 0.1 else 2 if a < 100 else 0
    return '%.*f' % (digits, v)


def money(v, symbol='$'):
    return '0' + symbol if v == 0 else amount(v) + symbol


def duration(minutes):
    if minutes < 180:
        return '%i minutes' % minutes
    if minutes < 4320:
        return '%i hours' % (minutes // 60)
    if minutes < 43200:
        return '%i days' % (minutes // 1440)
    return '%i weeks' % (minutes // 10080)


def bars_duration(bars, period):
    m = int(bars * period)
    if m > 10080:
        m = m * 525960 // 362880
    return duration(m)


def period_unit(minutes):
    if minutes < 1:
        return int(minutes * 60 + 0.0008333), 'sec'
    if minutes >= 60 and math.fmod(minutes, 60) == 0:
        h = int(minutes / 60)
        return h, 'hour' if h == 1 else 'hours'
    return int(minutes), 'min'


class Run:
    """Statistics formulas of a run (annual factor, drawdown scaling, capital)."""

    def __init__(self, f):
        self.f = f
        self.s = f['stats']
        self.net = self.s['GrossWin'] - self.s['GrossLoss']
        self.A = f32(525960 / f['RunMinutes'])

    def training(self):
        return False

    def capital_given(self):
        return not self.training() and self.f.get('Capital', 0) != 0

    def growth(self):
        c = abs(self.f['Capital'])
        return f32((self.net + c) / c)

    def cagr(self):
        g = self.growth()
        return 0.0 if g < 0 else f32(g ** self.A - 1)

    def annual_return_on(self, c):
        return f32(self.A * self.net / (self.s['MaxOpenMargin'] + c))

    def dd_factor(self):
        return min(math.sqrt(3 * self.A), 3.0)

    def dd_estimate(self, x):
        if self.f.get('EquityDrawdown'):
            return max(x, 0.001)
        return max(self.s['MaxDrawdown'] * x, 0.001) / max(self.s['MaxAdverseDrawdown'], 0.1)

    def dd_capital(self):
        if self.f.get('Confidence', 0):
            d = self.dd_factor() * self.dd_estimate(self.f['ConfidenceDrawdown'])
        else:
            d = self.dd_factor() * self.s['MaxDrawdown']
        return f32(max(d, 0.001))

    def required_capital(self):
        c = f32(self.s['MaxOpenMargin'])
        if not self.f.get('MarginOnly'):
            c += self.dd_capital()
        if self.capital_given():
            c /= self.growth()
        return f32(max(c, 1e-8))

    def annual_return_percent(self):
        if self.capital_given():
            return f32(self.cagr() * 100)
        if not self.f.get('MarginOnly'):
            return f32(self.annual_return_on(self.dd_capital()) * 100)
        return f32(f32(self.A * self.net / max(self.s['MaxOpenMargin'], 0.001)) * 100)

    def ar_on_capital(self, d):
        return f32(self.annual_return_on(self.dd_factor() * d) * 100)

    def sharpe(self):
        if self.s['WinCount'] == 0:
            return 0.0
        root = f32(math.sqrt(f32(self.A * self.s['ReturnCount'])))
        return f32(root * self.s['MeanReturn'] / self.s['ReturnDeviation'])


def ratio(a, b):
    return a / b if b != 0 else 0.0


def report(f):
    r = Run(f)
    s = r.s
    live = f['mode'] == 'Trade'
    bt = lambda i: f['t0'] + i * f['BarPeriod'] / 1440.0
    date = lambda i: date_text(bt(i))
    wfo = abs(f.get('NumWFOCycles', 0))
    out = []
    add = out.append
    add('%s %s %s%s\n' % (f['modeName'], f['script'], f['assetName'], ' (TICKS)' if f.get('tickMode') else ''))
    if not live:
        add('\nSimulated account   %s %s' % (f['account'], '(NFA)' if f.get('nfa') else ''))
    cnt, unit = period_unit(f['BarPeriod'])
    avg = int((bt(f['CurrentBar']) - bt(1)) * 24 * 60 / max(f['CurrentBar'] - 1, 1))
    add('\nBar period          %i %s (avg %i min)' % (cnt, unit, avg))
    P = f['BarPeriod']
    if live:
        add('\nTrade period        %s..%s' % (date(f['StartBar']), date(f['CurrentBar'])))
    else:
        end = f['StartBar'] + f['RunBars']
        if wfo > 1:
            add('\nSimulation period   %s..%s (%i bars)' % (date(f['LookBack']), date(end), end - f['LookBack']))
        line = '\nTest period         %s..%s (%i bars)' % (date(f['StartBar']), date(end), f['RunBars'])
        d = f.get('DetrendMode', 0)
        line += (', detrended' if d & 7 else '') + (', inverted' if d & 8 else '') + (', shuffled' if d & 0x20 else '')
        add(line)
        add('\nLookback period     %i bars (%s)' % (f['LookBack'], bars_duration(f['LookBack'], P)))
        if wfo < 2 and f.get('DataSplit', 0):
            add('\nOut of sample test  %i bars (%s)' % (f['TestWindow'], bars_duration(f['TestWindow'], P)))
            add('\nTraining period     %i bars (%s)' % (f['TrainWindow'], bars_duration(f['TrainWindow'], P)))
        elif wfo >= 2:
            add('\nWFO test cycles     %i x %i bars (%i days)' % (wfo - 1, f['TestWindow'], max(1, int(f['TestWindow'] * P / 1440))))
            if f['NumWFOCycles'] < 0:
                rest = f['RunBars'] - f['TestWindow']
                add('\nTraining cycles     %i..%i bars (%s, anchored)' % (f['TrainWindow'], rest, bars_duration(rest, P)))
            else:
                add('\nTraining cycles     %i x %i bars (%s)' % (wfo, f['TrainWindow'], bars_duration(f['TrainWindow'], P)))
        q = f.get('quantiles')
        if f.get('MonteCarloRuns') and r.net > 0 and q and q[9] != 0:
            add('\nMontecarlo cycles   %i' % f['MonteCarloRuns'])
            if f.get('Confidence'):
                add('(Confidence %i%%)' % f['Confidence'])
        add('\nSimulation mode     %s%s%s(slippage %.1f sec)' % ('Realistic ' if f.get('FillMode', 0) else 'Naive ',
            'fast ' if f.get('fastMode') else '', 'ticks ' if f.get('tickMode') else '', f.get('Slippage', 0)))
    a = f.get('asset')
    hf = f.get('FillMode', 0) & 8
    if a:
        # The mean range of the bars passed over.
        bar_range = f.get('BarRangeSum', 0) > 0 and f.get('BarRangeBars', 0) > 0
        if not live and f['CurrentBar'] > 0 and (a.get('ticks') is not None or bar_range):
            line = '\nAvg bar             '
            if a.get('ticks') is not None:
                line += '%.1f ticks  ' % (a['ticks'] + 0.05)
            if bar_range:
                line += '%.1f pips range' % ratio(f['BarRangeSum'] / f['BarRangeBars'], a['pip'])
            add(line)
        if live or not hf:
            add('\nSpread              %.1f pips (roll %.2f/%.2f)' % (ratio(a['spread'], a['pip']), a['rollLong'], a['rollShort']))
            if a['commission'] != 0:
                add('\nCommission          %.2f' % a['commission'])
            add('\nContracts per lot   %.1f' % a['lotAmount'])
    if not live and f.get('Capital', 0):
        add('\nCapital invested    %s' % money(abs(f['Capital'])))
    n_trades = s['WinCount'] + s['LossCount']
    if n_trades == 0 and s['GrossWin'] + s['GrossLoss'] <= 0:
        return ''.join(out)

    A, N = r.A, r.net
    add('\n')
    add('\nGross win/loss      %s / -%s (%+.fp)' % (money(s['GrossWin']), money(s['GrossLoss']), s['NetPips']))
    if f.get('virtualHedging'):
        add('\nVirtual win/loss    %s / -%s' % (money(s['VirtualWin']), money(s['VirtualLoss'])))
    add('\nAverage profit      %s/year, %s/month, %s/day' % (money(A * N), money(A * N / 12), money(A * N / 260)))
    add('\nMax drawdown        -%s %.1f%% (MAE -%s %.1f%%)' % (money(s['MaxDrawdown']), ratio(s['MaxDrawdown'] * 100, N),
        money(s['MaxAdverseDrawdown']), ratio(s['MaxAdverseDrawdown'] * 100, N)))
    if not live and f['RunBars'] > 0:
        add('\nTotal down time     %i%% (TAE %i%%)' % (s['DownBars'] * 100 // f['RunBars'], s['BarsBelowPeak'] * 100 // f['RunBars']))
    add('\nMax down time       %s from %s' % (bars_duration(s['MaxDownBars'], P), date_text(bt(f['LongestDrawdownStart']), '%b %Y')))
    add('\nMax open margin     %s' % money(s['MaxOpenMargin']))
    add('\nMax open risk       %s' % money(s['MaxOpenRisk']))
    add('\nTrade volume        %s (%s/year)' % (money(s['TradeVolume']), money(A * s['TradeVolume'])))
    line = '\nTransaction costs   %s spr, %s slp, %s rol' % (money(s['SpreadCost']), money(s['SlippageWin'] - s['SlippageLoss']), money(s['RolloverSum']))
    if s['CommissionSum'] < 0:
        line += ', %s com' % money(s['CommissionSum'])
    add(line)
    add('\nCapital required    %s' % money(r.required_capital()))

    n = max(n_trades, 1)
    S = f.get('ReportScale', 1)
    k = abs(ratio(s['NetPips'], N))
    T = n * A * S + 0.5
    add('\n')
    add('\nNumber of trades    %i (%.0f/year, %.0f/week, %.0f/day)' % (n, T, T / 52, T / 252))
    add('\nPercent winning     %.1f%%' % (s['WinCount'] * 100.0 / n))
    add('\nMax win/loss        %s / -%s' % (money(s['LargestWin'] / S), money(s['LargestLoss'] / S)))
    add('\nAvg trade profit    %s %.1fp (+%.1fp / -%.1fp)' % (money(N / n / S), s['NetPips'] / n / S,
        ratio(s['GrossWin'], s['WinCount']) / S * k, ratio(s['GrossLoss'], s['LossCount']) / S * k))
    D = s['SlippageWin'] - s['SlippageLoss']
    add('\nAvg trade slippage  %s %.1fp (+%.1fp / -%.1fp)' % (money(D / n / S), k * D / n / S,
        ratio(s['SlippageWin'], s['WinCount']) / S * k, ratio(s['SlippageLoss'], s['LossCount']) / S * k))
    add('\nAvg trade bars      %i (+%i / -%i)' % (s['TradeBars'] // n, s['WinBars'] // max(s['WinCount'], 1), s['LossBars'] // max(s['LossCount'], 1)))
    add('\nMax trade bars      %i (%s)' % (s['MaxTradeBars'], bars_duration(s['MaxTradeBars'], P)))
    if not live and f['RunBars'] > 0:
        add('\nTime in market      %.0f%%' % (s['TradeBars'] * 100.0 / f['RunBars']))
    add('\nMax open trades     %i' % f['MaxOpenTrades'])
    line = '\nMax loss streak     %i' % s['LossStreakMax']
    if not live:
        L = s['LossCount']
        u = L if L == n else int(math.log(0.5 / n) / math.log(L / n)) if L > 0 else 0
        line += ' (uncorrelated %i)' % u
    add(line)
    add('\n')
    if f.get('Capital', 0):
        add('\nAnnual growth rate  %.2f%%' % r.annual_return_percent())
    else:
        add('\nAnnual return       %.0f%%' % r.annual_return_percent())
    if s['WinCount'] > 0 and s['LossCount'] > 0:
        pf = s['GrossWin'] / s['GrossLoss']
        add('\nProfit factor       %.2f (PRR %.2f)' % (pf, pf * (1 - 1 / math.sqrt(s['WinCount'])) / (1 + 1 / math.sqrt(s['LossCount']))))
    if s['ReturnDeviation'] != 0:
        add('\nSharpe ratio        %.2f' % r.sharpe())
        add('\nKelly criterion     %.2f' % (s['MeanReturn'] / s['ReturnDeviation'] ** 2))
        add('\nR2 coefficient      %.3f' % s['R2'])
        add('\nUlcer index         %.1f%%' % s['UlcerIndex'])
    if not live and f.get('SampleCycles', 0) > 1:
        add('\nCycle performance   ' + ''.join('%.2f ' % p for p in f['CycleProfitFactors'][:min(f['SampleCycles'], 8)]))
    add(f.get('reportText', ''))
    q = f.get('quantiles')
    if not live and not hf and f.get('MonteCarloRuns') and N > 0 and q:
        add('\n')
        add('\nConfidence level     AR   DDMax  Capital')
        add('\n')
        for level in (10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 100):
            d = r.dd_estimate(q[level // 5 - 1])
            add('\n%3i%%                %3.0f%%  %4.0f   %s' % (level, r.ar_on_capital(d), d, money(r.dd_factor() * d + s['MaxOpenMargin'])))
    add('\n')
    add(f.get('portfolio', ''))
    return ''.join(out)


BASE_STATS = dict(GrossWin=5000, GrossLoss=3000, NetPips=4000, LargestWin=400, LargestLoss=250,
                  MaxDrawdown=800, MaxAdverseDrawdown=1000, CommissionSum=-50, VirtualWin=0, VirtualLoss=0,
                  MaxOpenMargin=500, MaxOpenRisk=300, TradeVolume=1000000, R2=0.9, MeanReturn=0.002,
                  ReturnDeviation=0.02, UlcerIndex=3.5, SpreadCost=-120, SlippageWin=30, SlippageLoss=50,
                  RolloverSum=-15, WinCount=60, LossCount=40, LossStreakMax=5, ReturnCount=1000, DownBars=500,
                  BarsBelowPeak=600, MaxDownBars=200, WinBars=600, LossBars=300, TradeBars=900, MaxTradeBars=40)

BARS = dict(t0=44200.0, BarPeriod=360, NumBars=1560, LookBack=100, StartBar=100, RunBars=1460, CurrentBar=1559,
            LongestDrawdownStart=400, MaxOpenTrades=3, script='Trend', account='Demo')

FIXTURES = {
    # A profitable one-year test on a capital, with Monte Carlo quantiles.
    'report_test_run.txt': dict(BARS, mode='Test', modeName='Test', assetName='EUR/USD', RunMinutes=525960,
        Capital=10000, FillMode=1, Slippage=5, MonteCarloRuns=200, Confidence=95, ConfidenceDrawdown=1900,
        quantiles=[100.0 * (i + 1) for i in range(20)],
        BarRangeSum=15.59, BarRangeBars=1559,
        asset=dict(spread=0.0002, pip=0.0001, rollLong=-0.5, rollShort=0.25, commission=3.5, lotAmount=1000),
        stats=BASE_STATS, reportText='\nScript note: 42',
        portfolio='\nPortfolio analysis  OptF  ProF  Win/Loss\nEUR/USD avg        .250  1.67  60/40'),
    # A live month that won every trade, with virtual hedging: no profit factor,
    # no ratio lines, no simulation lines.
    'report_live_run.txt': dict(BARS, mode='Trade', modeName='Trade', assetName='EUR/USD', RunMinutes=43830,
        Capital=2000, virtualHedging=True,
        asset=dict(spread=0.00015, pip=0.0001, rollLong=-0.4, rollShort=0.1, commission=0, lotAmount=1000),
        stats=dict(BASE_STATS, GrossWin=300, GrossLoss=0, NetPips=150, LargestWin=150, LargestLoss=0,
                   MaxDrawdown=40, MaxAdverseDrawdown=60, CommissionSum=0, VirtualWin=50, VirtualLoss=20,
                   MaxOpenMargin=100, MaxOpenRisk=50, TradeVolume=30000, SpreadCost=-4.5, SlippageWin=0,
                   SlippageLoss=0, RolloverSum=0, WinCount=3, LossCount=0, LossStreakMax=0, ReturnDeviation=0,
                   WinBars=30, LossBars=0, TradeBars=30, MaxTradeBars=12, DownBars=40, MaxDownBars=8),
        portfolio='\nPortfolio analysis  none'),
    # An anchored walk-forward test of two assets without trades: set-up lines only.
    'report_wfo_no_trades.txt': dict(BARS, mode='Test', modeName='WFA Test', assetName='', RunMinutes=525960,
        NumWFOCycles=-5, TestWindow=200, TrainWindow=400, DetrendMode=0x29, nfa=True, tickMode=True, fastMode=True,
        Slippage=0, stats=dict(BASE_STATS, GrossWin=0, GrossLoss=0, NetPips=0, WinCount=0, LossCount=0)),
    # An out-of-sample test of three sample cycles in high-frequency fill mode,
    # with a report scale and tick counts; no spread lines, no confidence table.
    'report_oos_cycles.txt': dict(BARS, mode='Test', modeName='OOS Test', assetName='EUR/USD', RunMinutes=262980,
        DataSplit=50, TestWindow=730, TrainWindow=730, FillMode=8, Slippage=0.5, ReportScale=10,
        MonteCarloRuns=200, Confidence=90, ConfidenceDrawdown=1500,
        quantiles=[50.0 * (i + 1) for i in range(20)], SampleCycles=3, CycleProfitFactors=[1.5, 0.8, 2.25],
        asset=dict(spread=0.0001, pip=0.0001, rollLong=0, rollShort=0, commission=0, lotAmount=100, ticks=12.34),
        stats=dict(BASE_STATS, GrossWin=1200, GrossLoss=1500, NetPips=-300, CommissionSum=0)),
}

if __name__ == '__main__':
    for name, fixture in FIXTURES.items():
        with open(os.path.join(HERE, name), 'w', newline='\n') as f:
            f.write(report(fixture))
        print('wrote', name)
