// Calls the TA-Lib family on every bar and writes the values to
// Data\TaFamily.csv, so that two builds can be compared byte for byte.
function run()
{
  BarPeriod = 60;
  StartDate = 2024;
  EndDate = 2024;
  // 200 bars exceed what the longest chained averages below need: DEMA over 30 reaches 2 * 29 = 58
  // bars back.
  LookBack = 200;
  vars Price = series(priceClose(0), 0);
  vars High = series(priceHigh(0), 0);
  vars Low = series(priceLow(0), 0);
  vars Open = series(priceOpen(0), 0);
  // The period changes from bar to bar and runs from 10 to 16: NumBars 9 gives 10 + 2 = 12. That
  // stays inside the limits 2 and 30 passed with it further down.
  vars Periods = series(10 + (NumBars % 7), 0);
  // Only this piece starts with a line break; the later ones start with a space, so each bar's six
  // pieces join into one row of 60 values.
  string line = strf("\n%.15g %.15g %.15g %.15g %.15g %.15g %.15g %.15g %.15g %.15g", ADX(14), ADXR(14),
    AroonOsc(14), CCI(20), DX(14), MidPrice(10), MinusDI(14), NATR(14), WillR(14), ATR(20));
  file_append("Data\\TaFamily.csv", line);
  // rAroonUp and rFastD hold second results of Aroon and StochF, so each must be read after its
  // call.
  line = strf(" %.15g %.15g %.15g %.15g %.15g %.15g %.15g %.15g %.15g %.15g", Aroon(14), rAroonUp,
    UltOsc(7, 14, 28), StochF(5, 3, 0), rFastD, AvgPrice(), BOP(), TrueRange(), CMO(Price, 14),
    DEMA(Price, 30));
  file_append("Data\\TaFamily.csv", line);
  line = strf(" %.15g %.15g %.15g %.15g %.15g %.15g %.15g %.15g %.15g %.15g", KAMA(Price, 30),
    LinearRegSlope(Price, 20), Mom(Price, 10), ROC(Price, 10), TEMA(Price, 20), Trima(Price, 20),
    Trix(Price, 15), TSF(Price, 14), WMA(Price, 20), StdDev(Price, 20));
  file_append("Data\\TaFamily.csv", line);
  line = strf(" %.15g %.15g %.15g %.15g %.15g %.15g %.15g %.15g %.15g %.15g", Variance(Price, 20),
    MovingAverage(Price, 20, 1), T3(Price, 5, 0.7), APO(Price, 12, 26, 0), PPO(Price, 12, 26, 1),
    Beta(Price, High, 5), MACD(Price, 12, 26, 9), rMACDSignal, MACDExt(Price, 12, 1, 26, 1, 9, 1), MACDFix(Price, 9));
  file_append("Data\\TaFamily.csv", line);
  line = strf(" %.15g %.15g %.15g %.15g %.15g %.15g %.15g %.15g %.15g %.15g", MAMA(Price, 0.5, 0.05), rFAMA,
    StochRSI(Price, 14, 5, 3, 0), HTDcPeriod(Price), HTSine(Price), rLeadSine, Amplitude(Price, 10),
    MovingAverageVariablePeriod(Price, Periods, 2, 30, 0), BBands(Price, 20, 2, 2, 0), rRealLowerBand);
  file_append("Data\\TaFamily.csv", line);
  // The six integer results come first to match the %i fields; moving a call means moving its
  // format too.
  line = strf(" %i %i %i %i %i %i %.15g %.15g %.15g %.15g", MaxIndex(Price, 20), MinMaxIndex(Price, 20),
    HTTrendMode(Price), CDLDoji(), CDLEngulfing(), CDLMorningStar(0.3), MinMax(Price, 20), rMax,
    Stoch(Open, High, Low, Price, 5, 3, 0, 3, 0), ATR(Open, High, Low, Price, 14));
  file_append("Data\\TaFamily.csv", line);
}
