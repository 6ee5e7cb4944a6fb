#!/usr/bin/env python3
"""A fake forex REST service for the tests of the Mirel plug-in.

Usage: fake_forex_server.py PORT_FILE --cert PEM --key PEM --token TOKEN
       [--account ID] [--last-id N] [--now 2026-12-10T12:00:00Z]
       [--max-requests N] [--max-seconds S] [--slow-seconds S]
       [--fault KIND:PATH_PART[:COUNT[:SKIP]]]... [--log FILE] [--clock FILE]
       [--prices FILE] [--moving] [--shuffle] [--away FILE]
       [--held INSTRUMENT:UNITS]...

Listens on 127.0.0.1 only (HTTPS with the given certificate), writes its port
to PORT_FILE, serves at most --max-requests requests and ends by itself after
--max-seconds (the serving of ../common/fake_service.py). It keeps an account in USD with a few instruments at fixed
prices, opens, reduces and closes trades, and checks what the real service
would: the bearer token (401 otherwise), the account id in the path, the
query parameters, JSON bodies of orders and closes with their content type.
Like the real service, an order answer repeats the order's stopLossOnFill
(with its price) before the fill, a stop loss is kept at the service and
closes its trade once the price reaches it, a trade keeps the client id of
its order (tradeClientExtensions), an order is refused when another trade of
the account, open or closed, holds its client id, open trades can be listed
by instrument, and the service writes its keys in whatever order it likes:
with --shuffle every object of every answer has its keys reversed.
Prices stand still unless --prices FILE names a file whose number (in pips)
moves every price, read at every request, or --moving moves them with the
service's clock (one pip a second, up and down over ten seconds).
Candles before --now are made from their start time (see candle_prices);
a later "to" is answered with the service's "time is in the future" error.
With --clock the service's clock is the real clock plus the offset in
seconds that FILE holds, read at every request: the test sets and moves it.

Faults, for requests whose path contains PATH_PART (COUNT times, default
every time, after the first SKIP such requests): slow (wait --slow-seconds,
then do the request), late (do the request, then answer after
--slow-seconds), cut (do it and send half of the answer), big (the answer
padded beyond 153,600 bytes), drop (close without doing anything or
answering), 401, 500, 502, 503 (error answers instead of doing it), fill500 (do
it, then answer 500), noid (do it, then answer with an empty tradeID), empty
(do it, then answer 200 with an empty body; after a close so answered, every
look at its trade is answered so too, as by a proxy that lost the trade).
A close of a trade that is no longer open is refused as the real service
refuses it: 404, TRADE_DOESNT_EXIST.
While the file of --away exists the service is gone: every connection is
closed without an answer.
With --other-program another program trades on the account as well, one
that names its trades "tavro-SECONDS-N" (SECONDS of its login, N its
order count): whatever second it logged in, its first three orders hold
those client ids.
With --held another tool holds a trade of UNITS (negative: short) of the
instrument on the account from the start. The account nets positions: an
order first closes or reduces the open trades of the instrument on the other
side, oldest first, and opens a trade with what is left; its fill names both
("tradesClosed" or "tradeReduced", and "tradeOpened" with its units).
Every request is appended to --log as a JSON line: method, path, whether
the token was right, body, status, and for orders and closes the answer.
"""
import calendar
import json
import os
import re
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qs, unquote, urlsplit

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import fake_service  # noqa: E402  (the serving shared with the other fakes)

CURRENCY = "USD"
# instrument: bid, ask, closeoutBid, closeoutAsk, pipLocation, minimumTradeSize, marginRate
INSTRUMENTS = {
    "EUR_USD": ("1.10010", "1.10025", "1.09995", "1.10040", -4, "1", "0.0333"),
    "GBP_USD": ("1.25000", "1.25020", "1.24990", "1.25030", -4, "1", "0.05"),
    "EUR_GBP": ("0.85000", "0.85020", "0.84990", "0.85030", -4, "1", "0.05"),
    "USD_JPY": ("150.100", "150.115", "150.085", "150.130", -2, "1", "0.04"),
    "XAU_USD": ("2650.10", "2650.60", "2649.90", "2650.80", -2, "1", "0.05"),
}
GRANULARITY = {"S5": 5, "M1": 60, "M5": 300, "M15": 900, "M30": 1800, "H1": 3600, "H4": 14400, "D": 86400}
CANDLE_SPREAD = 0.00015
BIG = 160000


def decimals(text):
    return len(text.split(".")[1]) if "." in text else 0


def candle_prices(start, seconds):
    """Bid open, high, low, close and volume of the candle that starts at
    start (Unix seconds) with this length; the ask is the bid plus
    CANDLE_SPREAD."""
    index = start // seconds
    base = 1.1 + (index % 100) * 0.0001
    return base, base + 0.0005, base - 0.0005, base + 0.0002, index % 50


def price_text(value, places=5):
    return "%.*f" % (places, value)


def reorder(value):
    """The value with the keys of every object in reverse order."""
    if isinstance(value, dict):
        return {k: reorder(value[k]) for k in reversed(list(value))}
    if isinstance(value, list):
        return [reorder(v) for v in value]
    return value


def rfc3339(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%S.000000000Z", time.gmtime(seconds))


class Market:
    def __init__(self, account, last_id, quote):
        self.lock = threading.Lock()
        self.account = account
        self.last_id = last_id
        self.balance = 10000.0
        self.quote = quote  # name -> bid, ask, closeout bid, closeout ask (floats)
        self.trades = {}   # id -> dict(instrument, price, units, initial, state, realized, stop, client)
        self.order = []    # ids of open trades, oldest first

    def next_id(self):
        self.last_id += 1
        return self.last_id

    def unrealized(self, trade):
        bid, ask = self.quote(trade["instrument"])[:2]
        units = trade["units"]
        return (bid - trade["price"]) * units if units > 0 else (trade["price"] - ask) * -units

    def run_stops(self):
        """Closes every open trade whose stop loss the price reached, at
        the stop's price, as the service does between requests."""
        for trade_id in list(self.order):
            t = self.trades[trade_id]
            if t["stop"] is None:
                continue
            bid, ask = self.quote(t["instrument"])[:2]
            if (t["units"] > 0 and bid <= t["stop"]) or (t["units"] < 0 and ask >= t["stop"]):
                self.next_id()
                self.close_units(trade_id, abs(t["units"]), t["stop"])

    def summary(self):
        open_trades = [self.trades[i] for i in self.order]
        unrealized = sum(self.unrealized(t) for t in open_trades)
        margin = sum(abs(t["units"]) * t["price"] * float(INSTRUMENTS[t["instrument"]][6]) for t in open_trades)
        return {"account": {
            "id": self.account, "alias": "Primary", "currency": CURRENCY,
            "balance": "%.4f" % self.balance, "createdByUserID": 7,
            "NAV": "%.4f" % (self.balance + unrealized), "unrealizedPL": "%.4f" % unrealized,
            "marginRate": "0.02", "marginUsed": "%.4f" % margin,
            "marginAvailable": "%.4f" % (self.balance + unrealized - margin),
            "openTradeCount": len(open_trades), "pendingOrderCount": 0,
            "lastTransactionID": str(self.last_id)},
            "lastTransactionID": str(self.last_id)}

    def trade_view(self, trade_id):
        t = self.trades[trade_id]
        places = decimals(INSTRUMENTS[t["instrument"]][0])
        view = {"id": str(trade_id), "instrument": t["instrument"], "price": price_text(t["price"], places),
                "openTime": rfc3339(1765368000), "initialUnits": str(t["initial"]),
                "state": t["state"], "currentUnits": str(t["units"]),
                "realizedPL": "%.4f" % t["realized"]}
        if t["state"] == "OPEN":
            view["unrealizedPL"] = "%.4f" % self.unrealized(t)
        if t.get("closed_units"):
            view["averageClosePrice"] = price_text(t["close_value"] / t["closed_units"], places)
        if t["client"]:
            view["clientExtensions"] = {"id": t["client"]}
        if t["stop"] is not None:
            view["stopLossOrder"] = {"type": "STOP_LOSS", "price": price_text(t["stop"], places),
                                     "state": "PENDING" if t["state"] == "OPEN" else "FILLED"}
        return view

    def hold(self, name, units, price):
        """A trade of another tool, without a client id."""
        trade_id = self.next_id()
        self.trades[trade_id] = {"instrument": name, "price": price, "units": units, "initial": units,
                                 "state": "OPEN", "realized": 0.0, "stop": None, "client": None}
        self.order.append(trade_id)

    def close_units(self, trade_id, units, price=None):
        """Closes units (positive) of an open trade, at the market or at
        price; the fill entry."""
        t = self.trades[trade_id]
        bid, ask = self.quote(t["instrument"])[:2]
        sign = 1 if t["units"] > 0 else -1
        if price is None:
            price = bid if sign > 0 else ask
        pl = (price - t["price"]) * units * sign
        t["closed_units"] = t.get("closed_units", 0) + units
        t["close_value"] = t.get("close_value", 0.0) + price * units
        t["units"] -= sign * units
        t["realized"] += pl
        self.balance += pl
        if t["units"] == 0:
            t["state"] = "CLOSED"
            self.order.remove(trade_id)
        return {"tradeID": str(trade_id), "units": str(-sign * units),
                "price": price_text(price, decimals(INSTRUMENTS[t["instrument"]][0])), "realizedPL": "%.4f" % pl}


def price_offset(server):
    """The move of every price in pips: the number in the --prices file,
    plus with --moving a step a second along a ten-second zigzag."""
    pips = 0.0
    if server.prices_file:
        try:
            with open(server.prices_file) as f:
                pips = float(f.read().strip() or 0)
        except (OSError, ValueError):
            pips = 0.0
    if server.moving:
        step = server_now(server) % 10
        pips += step if step < 5 else 10 - step
    return pips


def quote(server, name):
    info = INSTRUMENTS[name]
    move = price_offset(server) * 10 ** info[4]
    places = decimals(info[0])
    return tuple(round(float(p) + move, places) for p in info[:4])


def server_now(server):
    """The service's current time in Unix seconds: --now, or with --clock the
    real clock plus the offset that the clock file holds."""
    if not server.clock_file:
        return server.fixed_now
    try:
        with open(server.clock_file) as f:
            offset = float(f.read().strip() or 0)
    except (OSError, ValueError):
        offset = 0.0
    return int(time.time() + offset)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 10

    def log_message(self, *args):
        pass

    # ---- plumbing

    def fault_for(self, path):
        """The fault for this request; every matching fault counts it
        against its SKIP first."""
        chosen = None
        with self.server.lock:
            for fault in self.server.faults:
                if fault["part"] not in path:
                    continue
                if fault["skip"] > 0:
                    fault["skip"] -= 1
                elif fault["count"] != 0 and chosen is None:
                    fault["count"] -= 1
                    chosen = fault["kind"]
        return chosen

    def note(self, body, status, answer=None, empty=False):
        server = self.server
        if not server.log_file:
            return
        entry = {"method": self.command, "path": self.path, "auth": self.authorized, "body": body, "status": status}
        if answer is not None and self.command in ("POST", "PUT"):
            entry["answer"] = answer
        if empty:
            entry["empty"] = True
        line = json.dumps(entry)
        with server.lock:
            with open(server.log_file, "a") as f:
                f.write(line + "\n")

    def send(self, status, payload, fault):
        if self.server.shuffle:
            payload = reorder(payload)
        body = json.dumps(payload).encode()
        if fault == "empty":
            body = b""
        elif fault == "cut":
            body = body[:len(body) // 2]
        elif fault == "big":
            payload = dict(payload)
            payload["padding"] = "x" * BIG
            body = json.dumps(payload).encode()
        try:
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
        except (OSError, ssl.SSLError):
            self.close_connection = True  # the client gave up waiting

    def handle_any(self):
        server = self.server
        with server.lock:
            server.served += 1
            over = server.served > server.max_requests
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(min(length, 65536)).decode("utf-8", "replace") if length else ""
        self.authorized = self.headers.get("Authorization") == "Bearer " + server.token
        if over:
            self.note(body, 503)
            self.send(503, {"errorMessage": "request limit of the test server reached"}, None)
            threading.Thread(target=server.shutdown, daemon=True).start()
            return
        fault = self.fault_for(self.path)
        if fault == "slow":
            time.sleep(server.slow_seconds)
        if fault == "drop" or (server.away_file and os.path.exists(server.away_file)):
            self.note(body, 0)
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if fault in ("401", "500", "502", "503"):
            messages = {"401": "Insufficient authorization to perform request.",
                        "500": "An internal server error occurred", "502": "Bad gateway: no upstream answer",
                        "503": "Service Unavailable"}
            self.note(body, int(fault))
            self.send(int(fault), {"errorMessage": messages[fault]}, None)
            return
        trade_path = re.fullmatch(r"/v3/accounts/[^/]+/trades/(\d+)(/close)?", urlsplit(self.path).path)
        if trade_path and self.command == "GET" and trade_path.group(2) is None \
                and int(trade_path.group(1)) in server.hushed:
            fault = "empty"
        status, payload = self.route(body)
        self.note(body, status, payload, fault == "empty")
        if fault == "empty" and trade_path and trade_path.group(2) and status == 200:
            with server.lock:
                server.hushed.add(int(trade_path.group(1)))
        if fault == "late":
            time.sleep(server.slow_seconds)
        elif fault == "fill500":
            status, payload = 500, {"errorMessage": "An internal server error occurred"}
        elif fault == "noid" and "tradeOpened" in payload.get("orderFillTransaction", {}):
            payload["orderFillTransaction"]["tradeOpened"]["tradeID"] = ""
        self.send(status, payload, fault)

    do_GET = do_POST = do_PUT = do_DELETE = handle_any

    # ---- the service

    def route(self, body):
        if not self.authorized:
            return 401, {"errorMessage": "Insufficient authorization to perform request."}
        url = urlsplit(self.path)
        query = parse_qs(url.query, keep_blank_values=True)
        parts = url.path.strip("/").split("/")
        market = self.server.market
        with market.lock:
            market.run_stops()
            if parts[:2] != ["v3", "accounts"] and parts[:2] != ["v3", "instruments"]:
                return 404, {"errorMessage": "The requested resource does not exist"}
            if parts == ["v3", "accounts"] and self.command == "GET":
                return 200, {"accounts": [{"id": market.account, "tags": []}]}
            if parts[1] == "instruments":
                if len(parts) == 4 and parts[3] == "candles" and self.command == "GET":
                    return self.candles(parts[2], query)
                return 404, {"errorMessage": "The requested resource does not exist"}
            if len(parts) < 4:
                return 404, {"errorMessage": "The requested resource does not exist"}
            if parts[2] != market.account:
                return 400, {"errorMessage": "Invalid value specified for 'accountID'"}
            rest, method = parts[3:], self.command
            if rest == ["summary"] and method == "GET":
                return 200, market.summary()
            if rest == ["pricing"] and method == "GET":
                return self.pricing(query)
            if rest == ["instruments"] and method == "GET":
                return self.instruments(query)
            if rest == ["orders"] and method == "POST":
                return self.order(body)
            if rest == ["trades"] and method == "GET":
                return self.trade_list(query)
            if len(rest) == 2 and rest[0] == "trades" and method == "GET":
                return self.trade(rest[1])
            if len(rest) == 3 and rest[0] == "trades" and rest[2] == "close" and method == "PUT":
                return self.close(rest[1], body)
            return 405 if rest and rest[0] in ("orders", "trades") else 404, \
                {"errorMessage": "The requested resource does not exist"}

    def known_instrument(self, query):
        names = query.get("instruments", [""])
        if len(names) != 1 or names[0] not in INSTRUMENTS:
            return None
        return names[0]

    def pricing(self, query):
        name = self.known_instrument(query)
        if not name:
            return 400, {"errorMessage": "Invalid value specified for 'instruments'"}
        places = decimals(INSTRUMENTS[name][0])
        bid, ask, cbid, cask = (price_text(p, places) for p in quote(self.server, name))
        now = server_now(self.server)
        return 200, {"time": rfc3339(now), "prices": [{
            "type": "PRICE", "time": rfc3339(now),
            "bids": [{"price": bid, "liquidity": 1000000}],
            "asks": [{"price": ask, "liquidity": 1000000}],
            "closeoutBid": cbid, "closeoutAsk": cask, "status": "tradeable", "tradeable": True,
            "instrument": name}]}

    def instruments(self, query):
        name = self.known_instrument(query)
        if not name:
            return 400, {"errorMessage": "Invalid value specified for 'instruments'"}
        info = INSTRUMENTS[name]
        return 200, {"instruments": [{
            "name": name, "type": "CURRENCY", "displayName": name.replace("_", "/"),
            "pipLocation": info[4], "displayPrecision": 5, "tradeUnitsPrecision": 0,
            "minimumTradeSize": info[5], "maximumTrailingStopDistance": "1.00000",
            "maximumOrderUnits": "100000000", "marginRate": info[6]}],
            "lastTransactionID": str(self.server.market.last_id)}

    def candles(self, name, query):
        if name not in INSTRUMENTS:
            return 400, {"errorMessage": "Invalid value specified for 'instrument'"}
        expected = {"price", "count", "granularity", "dailyAlignment", "alignmentTimezone", "to"}
        if set(query) != expected or any(len(v) != 1 for v in query.values()):
            return 400, {"errorMessage": "Invalid query parameters"}
        q = {k: v[0] for k, v in query.items()}
        if q["price"] != "BA" or q["dailyAlignment"] != "0" or q["alignmentTimezone"] != "UTC":
            return 400, {"errorMessage": "Invalid value specified for 'price'"}
        if q["granularity"] not in GRANULARITY:
            return 400, {"errorMessage": "Invalid value specified for 'granularity'"}
        if not re.fullmatch(r"\d+", q["count"]) or not 1 <= int(q["count"]) <= 5000:
            return 400, {"errorMessage": "Invalid value specified for 'count'"}
        try:
            to = calendar.timegm(time.strptime(unquote(q["to"]), "%Y-%m-%dT%H:%M:%SZ"))
        except ValueError:
            return 400, {"errorMessage": "Invalid value specified for 'to'"}
        now = server_now(self.server)
        if to > now:
            return 400, {"errorMessage": "Invalid value specified for 'to'. Time is in the future"}
        seconds = GRANULARITY[q["granularity"]]
        count = int(q["count"])
        last = (to - 1) // seconds * seconds
        candles = []
        for k in range(count):
            start = last - (count - 1 - k) * seconds
            o, h, l, c, volume = candle_prices(start, seconds)
            candles.append({
                "complete": start + seconds <= now, "volume": volume, "time": rfc3339(start),
                "bid": {"o": price_text(o), "h": price_text(h), "l": price_text(l), "c": price_text(c)},
                "ask": {key: price_text(v + CANDLE_SPREAD) for key, v in
                        (("o", o), ("h", h), ("l", l), ("c", c))}})
        return 200, {"instrument": name, "granularity": q["granularity"], "candles": candles}

    def json_body(self, body):
        if "application/json" not in (self.headers.get("Content-Type") or ""):
            return None, (415, {"errorMessage": "Unsupported content type", "errorCode": "UNSUPPORTED_MEDIA_TYPE"})
        try:
            return json.loads(body), None
        except ValueError:
            return None, (400, {"errorMessage": "Invalid JSON in the request body", "errorCode": "INVALID_JSON"})

    def reject(self, reason, message, order=None):
        """The answer to an order the service refuses: a reject transaction
        (for an order it could read), the error code and the message."""
        market = self.server.market
        answer = {}
        if order is not None:
            answer["orderRejectTransaction"] = {"id": str(market.next_id()), "type": "MARKET_ORDER_REJECT",
                                                "rejectReason": reason}
        answer.update({"errorCode": reason, "errorMessage": message, "lastTransactionID": str(market.last_id)})
        return 400, answer

    def order(self, body):
        data, failure = self.json_body(body)
        if failure:
            return failure
        order = data.get("order") if isinstance(data, dict) else None
        if not isinstance(order, dict) or set(data) != {"order"}:
            return self.reject("INVALID_PARAMETER", "Invalid value specified for 'order'")
        allowed = {"units", "instrument", "timeInForce", "type", "positionFill", "stopLossOnFill",
                   "tradeClientExtensions"}
        units = order.get("units")
        if set(order) - allowed or not isinstance(units, str) or not re.fullmatch(r"-?[1-9]\d*", units):
            return self.reject("INVALID_PARAMETER", "Invalid value specified for 'units'", order)
        name = order.get("instrument")
        if name not in INSTRUMENTS:
            return self.reject("INSTRUMENT_UNKNOWN", "Invalid value specified for 'instrument'", order)
        if (order.get("timeInForce"), order.get("type"), order.get("positionFill")) != ("FOK", "MARKET", "DEFAULT"):
            return self.reject("INVALID_PARAMETER",
                               "Invalid value specified for 'timeInForce', 'type' or 'positionFill'", order)
        client = order.get("tradeClientExtensions")
        if client is not None and (not isinstance(client, dict) or set(client) != {"id"}
                                   or not isinstance(client["id"], str) or not 1 <= len(client["id"]) <= 128
                                   or client["id"].startswith("@")):
            return self.reject("INVALID_PARAMETER", "Invalid value specified for 'tradeClientExtensions'", order)
        if client is not None and (any(t["client"] == client["id"] for t in self.server.market.trades.values())
                                   or (self.server.other_program
                                       and re.fullmatch(r"tavro-\d+-[1-3]", client["id"]))):
            return self.reject("CLIENT_TRADE_ID_ALREADY_EXISTS",
                               "The client trade ID specified is already assigned to another open or closed trade",
                               order)
        units = int(units)
        places = decimals(INSTRUMENTS[name][0])
        bid, ask = quote(self.server, name)[:2]
        price = ask if units > 0 else bid
        market = self.server.market
        stop = order.get("stopLossOnFill")
        level = None
        if stop is not None:
            if (not isinstance(stop, dict) or set(stop) != {"timeInForce", "price"} or stop["timeInForce"] != "GTC"
                    or not isinstance(stop["price"], str) or not re.fullmatch(r"\d+(\.\d+)?", stop["price"])):
                return self.reject("INVALID_PARAMETER", "Invalid value specified for 'stopLossOnFill'", order)
            level = float(stop["price"])
            if (units > 0 and level >= bid) or (units < 0 and level <= ask):
                return self.reject("STOP_LOSS_ON_FILL_LOSS",
                                   "The Stop Loss on fill specified would close the trade at a loss at once", order)
        create_id = market.next_id()
        fill_id = market.next_id()
        created = {"id": str(create_id), "type": "MARKET_ORDER", "instrument": name, "units": str(units),
                   "timeInForce": "FOK", "positionFill": "DEFAULT", "reason": "CLIENT_ORDER"}
        if stop is not None:
            # The real service repeats the stop loss, price first.
            created["stopLossOnFill"] = {"price": stop["price"], "timeInForce": "GTC"}
        if client is not None:
            created["tradeClientExtensions"] = {"id": client["id"]}
        fill = {"id": str(fill_id), "type": "ORDER_FILL", "orderID": str(create_id), "instrument": name,
                "units": str(units), "price": price_text(price, places)}
        remaining = units
        closed, reduced = [], None
        for trade_id in list(market.order):
            t = market.trades[trade_id]
            if t["instrument"] != name or (t["units"] > 0) == (remaining > 0) or remaining == 0:
                continue
            amount = min(abs(t["units"]), abs(remaining))
            entry = market.close_units(trade_id, amount)
            remaining += amount if remaining < 0 else -amount
            if t["state"] == "CLOSED":
                closed.append(entry)
            else:
                reduced = entry
        if remaining:
            trade_id = market.next_id()
            market.trades[trade_id] = {"instrument": name, "price": price, "units": remaining,
                                       "initial": remaining, "state": "OPEN", "realized": 0.0,
                                       "stop": level, "client": client["id"] if client else None}
            market.order.append(trade_id)
            fill["tradeOpened"] = {"tradeID": str(trade_id), "units": str(remaining),
                                   "price": price_text(price, places)}
        if closed:
            fill["tradesClosed"] = closed
        if reduced:
            fill["tradeReduced"] = reduced
        return 201, {"orderCreateTransaction": created, "orderFillTransaction": fill,
                     "lastTransactionID": str(market.last_id)}

    def trade_list(self, query):
        """The trades of the account, newest first, by state and instrument."""
        if set(query) - {"state", "instrument", "count"} or any(len(v) != 1 for v in query.values()):
            return 400, {"errorMessage": "Invalid query parameters", "errorCode": "INVALID_PARAMETER"}
        q = {k: v[0] for k, v in query.items()}
        state = q.get("state", "OPEN")
        if state not in ("OPEN", "CLOSED", "ALL"):
            return 400, {"errorMessage": "Invalid value specified for 'state'", "errorCode": "INVALID_PARAMETER"}
        name = q.get("instrument")
        if name is not None and name not in INSTRUMENTS:
            return 400, {"errorMessage": "Invalid value specified for 'instrument'", "errorCode": "INVALID_PARAMETER"}
        count_text = q.get("count", "50")
        count = int(count_text) if re.fullmatch(r"\d+", count_text) else 0
        if not 1 <= count <= 500:
            return 400, {"errorMessage": "Invalid value specified for 'count'", "errorCode": "INVALID_PARAMETER"}
        market = self.server.market
        chosen = [i for i in sorted(market.trades, reverse=True)
                  if (state == "ALL" or market.trades[i]["state"] == state)
                  and (name is None or market.trades[i]["instrument"] == name)]
        return 200, {"trades": [market.trade_view(i) for i in chosen[:count]], "lastTransactionID": str(market.last_id)}

    def known_trade(self, text):
        market = self.server.market
        return int(text) if re.fullmatch(r"\d+", text) and int(text) in market.trades else None

    def trade(self, text):
        trade_id = self.known_trade(text)
        if trade_id is None:
            return 404, {"errorMessage": "The Trade ID specified does not exist", "errorCode": "NO_SUCH_TRADE"}
        market = self.server.market
        return 200, {"trade": market.trade_view(trade_id), "lastTransactionID": str(market.last_id)}

    def close(self, text, body):
        data, failure = self.json_body(body)
        if failure:
            return failure
        trade_id = self.known_trade(text)
        if trade_id is None:
            return 404, {"errorMessage": "The Trade ID specified does not exist", "errorCode": "NO_SUCH_TRADE"}
        market = self.server.market
        t = market.trades[trade_id]
        units = data.get("units") if isinstance(data, dict) and set(data) == {"units"} else None
        if t["state"] != "OPEN":
            return 404, {"orderRejectTransaction": {
                             "id": str(market.next_id()), "type": "MARKET_ORDER_REJECT",
                             "tradeClose": {"tradeID": str(trade_id), "units": units},
                             "reason": "TRADE_CLOSE", "rejectReason": "TRADE_DOESNT_EXIST"},
                         "errorCode": "TRADE_DOESNT_EXIST", "errorMessage": "The Trade specified does not exist",
                         "lastTransactionID": str(market.last_id)}
        if units == "ALL":
            units = str(abs(t["units"]))
        if not isinstance(units, str) or not re.fullmatch(r"[1-9]\d*", units):
            return 400, {"errorMessage": "Invalid value specified for 'units'"}
        if int(units) > abs(t["units"]):
            return 400, {"errorMessage": "The units specified exceed the size of the trade",
                         "errorCode": "CLOSE_TRADE_UNITS_EXCEED_TRADE_SIZE"}
        create_id = market.next_id()
        fill_id = market.next_id()
        entry = market.close_units(trade_id, int(units))
        fill = {"id": str(fill_id), "type": "ORDER_FILL", "orderID": str(create_id), "instrument": t["instrument"],
                "units": entry["units"], "price": entry["price"]}
        fill["tradesClosed" if t["state"] == "CLOSED" else "tradeReduced"] = \
            [entry] if t["state"] == "CLOSED" else entry
        return 200, {"orderCreateTransaction": {"id": str(create_id), "type": "MARKET_ORDER",
                                                "tradeClose": {"tradeID": str(trade_id), "units": units}},
                     "orderFillTransaction": fill, "lastTransactionID": str(market.last_id)}


def main():
    parser = fake_service.service_arguments()
    parser.add_argument("--token", required=True)
    parser.add_argument("--account", default="101-004-7654321-001")
    parser.add_argument("--last-id", type=int, default=6000000100)
    parser.add_argument("--now", default="2026-12-10T12:00:00Z")
    parser.add_argument("--fault", action="append", default=[])
    parser.add_argument("--clock")
    parser.add_argument("--prices")
    parser.add_argument("--moving", action="store_true")
    parser.add_argument("--shuffle", action="store_true")
    parser.add_argument("--away")
    parser.add_argument("--other-program", action="store_true")
    parser.add_argument("--held", action="append", default=[])
    args = parser.parse_args()

    server = fake_service.https_server(Handler, args.cert, args.key)
    server.token = args.token
    server.market = Market(args.account, args.last_id, lambda name: quote(server, name))
    server.fixed_now = calendar.timegm(time.strptime(args.now, "%Y-%m-%dT%H:%M:%SZ"))
    server.clock_file = args.clock
    server.prices_file = args.prices
    server.moving = args.moving
    server.shuffle = args.shuffle
    server.away_file = args.away
    server.other_program = args.other_program
    server.max_requests = args.max_requests
    server.served = 0
    server.slow_seconds = args.slow_seconds
    server.log_file = args.log
    server.faults = []
    server.hushed = set()  # trades whose close was answered empty
    for spec in args.fault:
        kind, part, *numbers = spec.split(":")
        server.faults.append({"kind": kind, "part": part, "count": int(numbers[0]) if numbers else -1,
                              "skip": int(numbers[1]) if len(numbers) > 1 else 0})

    for held in args.held:
        name, units = held.split(":")
        bid, ask = quote(server, name)[:2]
        server.market.hold(name, int(units), ask if int(units) > 0 else bid)

    fake_service.serve_bounded(server, args.port_file, args.max_seconds)


if __name__ == "__main__":
    main()
