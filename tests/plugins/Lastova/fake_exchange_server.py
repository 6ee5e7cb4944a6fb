#!/usr/bin/env python3
"""A fake crypto exchange REST service for the tests of the Lastova plug-in.

Usage: fake_exchange_server.py PORT_FILE --cert PEM --key PEM --api-key KEY
       --secret SECRET [--max-requests N] [--max-seconds S]
       [--slow-seconds S] [--slow PATH_PART] [--log FILE]
       [--balances ASSET:FREE,...] [--keys-reversed] [--clock-offset S]
       [--control FILE] [--order-fault KIND:N]

Listens on 127.0.0.1 only (HTTPS with the given certificate), writes its port
to PORT_FILE, serves at most --max-requests requests and ends by itself after
--max-seconds (the serving of ../common/fake_service.py). It checks what the real service would: on signed requests the
API-key header, the receive window and time stamp against its own clock,
and the HMAC-SHA256 signature recomputed over the raw query before
"&signature="; the parameters of every request. It serves account balances
(BTC listed twice), book tickers, compact klines made from their open time
(see kline), market and limit orders with fills, order query and cancel.
Requests whose path contains the --slow part are answered after
--slow-seconds. Every request is appended to --log as a JSON line: method,
path with query, the API-key header, status.

As strict as a real exchange where the plug-in can go wrong: balances are
kept (the --balances list replaces the default one) and an order that needs
more than is free is refused (-2010); the fee (0.1 %) is taken in the asset
that was bought; quantities must lie on the symbol's step (exchangeInfo,
"LOT_SIZE"), else -1013; klines are answered as a real exchange does: at
most `limit` from startTime when it is given, else the newest `limit` up to
endTime (or now), never one that opens after now. --keys-reversed writes
every object's keys in reverse order. v3/time answers the server clock (the
real clock plus --clock-offset seconds). While the --control file holds
"away", every connection is dropped unanswered (the exchange is gone);
"back" or an empty file brings it back. --order-fault KIND:N spoils the
answer to the N-th order (counted from 1) after the order was filled: "500"
answers HTTP 500 with an unknown-outcome error, "broken" cuts the JSON,
"gone" drops the connection and goes away (as "away" in the control file),
"late" holds the answer for --slow-seconds (a stalled answer; the log gets a
line "answered late" when it goes out).
"""
import hashlib
import hmac
import json
import os
import re
import sys
import time
from decimal import Decimal, ROUND_DOWN
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qsl, urlsplit

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import fake_service  # noqa: E402  (the serving shared with the other fakes)

# symbol: bid, ask, bid quantity, ask quantity
TICKERS = {
    "BTCUSDT": (43250.5, 43251.0, 1.25, 0.75),
    "ETHBTC": (0.05210, 0.05212, 12.0, 8.0),
    "XRPUSDT": (0.52, 0.5210, 1000.0, 500.0),
}
BALANCES = [("BTC", "0.50000000", "0.10000000"), ("USDT", "1000000.00000000", "0.00000000"),
            ("ETH", "3.00000000", "0.00000000"), ("BTC", "0.25000000", "0.00000000")]
# symbol: base asset, quote asset, quantity step, smallest quantity
LOT_SIZE = {
    "BTCUSDT": ("BTC", "USDT", "0.00001000", "0.00001000"),
    "ETHBTC": ("ETH", "BTC", "0.00010000", "0.00010000"),
    "XRPUSDT": ("XRP", "USDT", "1.00000000", "1.00000000"),
}
FEE = Decimal("0.001")
INTERVALS = {"1m": 60, "5m": 300, "15m": 900, "30m": 1800, "1h": 3600, "1d": 86400}
NUMBER = re.compile(r"\d+(\.\d+)?$")


def kline(open_ms, seconds):
    """The compact kline that opens at open_ms: open, high, low, close and
    volume follow from the index of the interval."""
    index = open_ms // 1000 // seconds
    base = 40000 + (index % 100) * 10
    return [open_ms, "%.8f" % base, "%.8f" % (base + 50), "%.8f" % (base - 40), "%.8f" % (base + 20),
            "%.8f" % (1 + index % 7), open_ms + seconds * 1000 - 1, "0", 10, "0", "0", "0"]


def ordered(value, reversed_keys):
    """The value with every object's keys in reverse order when asked."""
    if isinstance(value, dict):
        items = [(k, ordered(v, reversed_keys)) for k, v in value.items()]
        return dict(reversed(items) if reversed_keys else items)
    if isinstance(value, list):
        return [ordered(v, reversed_keys) for v in value]
    return value


def amount(value):
    return "%.8f" % value


def error(code, message, status=400):
    return status, {"code": code, "msg": message}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.serve("GET")

    def do_POST(self):
        self.serve("POST")

    def do_DELETE(self):
        self.serve("DELETE")

    def away(self):
        server = self.server
        if server.gone:
            return True
        if not server.control:
            return False
        try:
            with open(server.control) as f:
                return f.read().strip() == "away"
        except OSError:
            return False

    def drop(self):
        """The exchange is gone: the connection ends unanswered."""
        self.close_connection = True
        try:
            self.connection.shutdown(2)
        except OSError:
            pass

    def serve(self, method):
        server = self.server
        with server.lock:
            server.served += 1
            if server.served > server.max_requests:
                os._exit(0)
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        parts = urlsplit(self.path)
        if self.away():
            if server.log_file:
                with server.lock, open(server.log_file, "a") as f:
                    f.write(json.dumps({"method": method, "path": self.path, "status": "dropped"}) + "\n")
            return self.drop()
        if server.slow and server.slow in parts.path:
            time.sleep(server.slow_seconds)
        fault = None
        with server.lock:
            status, body = self.route(method, parts.path, parts.query)
            if method == "POST" and parts.path == "/api/v3/order":
                server.orders_seen += 1
                if server.fault and server.orders_seen == server.fault[1] and status == 200:
                    fault = server.fault[0]
        if server.log_file:
            with server.lock, open(server.log_file, "a") as f:
                f.write(json.dumps({"method": method, "path": self.path, "key": self.headers.get("X-MBX-APIKEY"),
                                    "status": status, "fault": fault}) + "\n")
        if fault == "gone":
            server.gone = True
            return self.drop()
        if fault == "late":
            time.sleep(server.slow_seconds)
            if server.log_file:
                with server.lock, open(server.log_file, "a") as f:
                    f.write(json.dumps({"status": "answered late"}) + "\n")
        if fault == "500":
            status, body = 500, {"code": -1001, "msg": "Internal error; unable to process your request. Please try again."}
        data = json.dumps(ordered(body, server.keys_reversed), separators=(",", ":")).encode()
        if fault == "broken":
            data = data[:len(data) // 2]
        try:
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except OSError:
            pass

    def route(self, method, path, query):
        params = dict(parse_qsl(query, keep_blank_values=True))
        if method == "GET" and path == "/api/v3/ticker/bookTicker":
            return self.book_ticker(params)
        if method == "GET" and path == "/api/v1/klines":
            return self.klines(params)
        if method == "GET" and path == "/api/v3/time":
            return 200, {"serverTime": int((time.time() + self.server.clock_offset) * 1000)}
        if method == "GET" and path == "/api/v3/exchangeInfo":
            return self.exchange_info(params)
        if path not in ("/api/v3/account", "/api/v3/order"):
            return error(-1100, "Unknown path.", 404)
        failure = self.check_signed(query, params)
        if failure:
            return failure
        if path == "/api/v3/account":
            return (200, self.account()) if method == "GET" else error(-1100, "Unknown path.", 404)
        return {"POST": self.new_order, "GET": self.query_order, "DELETE": self.cancel_order}[method](params)

    def check_signed(self, query, params):
        server = self.server
        if self.headers.get("X-MBX-APIKEY") != server.api_key:
            return error(-2015, "Invalid API-key, IP, or permissions for action.", 401)
        cut = query.rfind("&signature=")
        if cut < 0:
            return error(-1102, "Mandatory parameter 'signature' was not sent, was empty/null, or malformed.")
        expected = hmac.new(server.secret, query[:cut].encode(), hashlib.sha256).hexdigest()
        if not hmac.compare_digest(expected, query[cut + len("&signature="):]):
            return error(-1022, "Signature for this request is not valid.")
        try:
            window = int(params.get("recvWindow", "5000"))
            stamp = int(params["timestamp"])
        except (KeyError, ValueError):
            return error(-1102, "Mandatory parameter 'timestamp' was not sent, was empty/null, or malformed.")
        now = int(time.time() * 1000)
        if window > 60000 or stamp > now + 1000 or now - stamp > window:
            return error(-1021, "Timestamp for this request is outside of the recvWindow.")
        return None

    def book_ticker(self, params):
        symbol = params.get("symbol", "")
        if symbol not in TICKERS:
            return error(-1121, "Invalid symbol.")
        bid, ask, bid_qty, ask_qty = TICKERS[symbol]
        return 200, {"symbol": symbol, "bidPrice": "%.8f" % bid, "bidQty": "%.8f" % bid_qty,
                     "askPrice": "%.8f" % ask, "askQty": "%.8f" % ask_qty}

    def klines(self, params):
        if params.get("symbol") not in TICKERS or params.get("interval") not in INTERVALS:
            return error(-1121, "Invalid symbol.")
        seconds = INTERVALS[params["interval"]]
        try:
            limit = int(params.get("limit", "500"))
            start = int(params["startTime"]) if "startTime" in params else None
            end = int(params["endTime"]) if "endTime" in params else None
        except ValueError:
            return error(-1100, "Illegal characters found in a parameter.")
        if not 1 <= limit <= 1000 or (start is not None and end is not None and end < start):
            return error(-1100, "Illegal characters found in a parameter.")
        step = seconds * 1000
        now = int((time.time() + self.server.clock_offset) * 1000)
        last = min(end, now) if end is not None else now  # no kline opens after now
        newest = last // step * step
        if start is not None:
            first = -(-start // step) * step
        else:
            first = newest - (limit - 1) * step
        lines = []
        t = first
        while t <= newest and len(lines) < limit:
            lines.append(kline(t, seconds))
            t += step
        return 200, lines

    def exchange_info(self, params):
        symbol = params.get("symbol")
        if symbol not in LOT_SIZE:
            return error(-1121, "Invalid symbol.")
        base, quote, step, minimum = LOT_SIZE[symbol]
        return 200, {"timezone": "UTC", "serverTime": int(time.time() * 1000), "symbols": [{
            "symbol": symbol, "status": "TRADING", "baseAsset": base, "quoteAsset": quote,
            "filters": [{"filterType": "PRICE_FILTER", "minPrice": "0.01000000", "maxPrice": "1000000.00000000",
                         "tickSize": "0.01000000"},
                        {"filterType": "LOT_SIZE", "minQty": minimum, "maxQty": "9000.00000000", "stepSize": step},
                        {"filterType": "MARKET_LOT_SIZE", "minQty": "0.00000000", "maxQty": "100.00000000",
                         "stepSize": "0.00000000"}]}]}

    def balance(self, asset):
        """The first balance entry of an asset (made when missing)."""
        for entry in self.server.balances:
            if entry[0] == asset:
                return entry
        entry = [asset, Decimal(0), Decimal(0)]
        self.server.balances.append(entry)
        return entry

    def account(self):
        return {"makerCommission": 10, "takerCommission": 10, "canTrade": True, "accountType": "SPOT",
                "balances": [{"asset": a, "free": amount(f), "locked": amount(l)} for a, f, l in self.server.balances]}

    def new_order(self, params):
        market = self.server.market
        symbol, side, kind = params.get("symbol"), params.get("side"), params.get("type")
        if symbol not in TICKERS:
            return error(-1121, "Invalid symbol.")
        if side not in ("BUY", "SELL") or kind not in ("MARKET", "LIMIT"):
            return error(-1100, "Illegal characters found in a parameter.")
        if params.get("newOrderRespType") != "FULL" or not NUMBER.match(params.get("quantity", "")):
            return error(-1100, "Illegal characters found in parameter 'quantity'.")
        client = params.get("newClientOrderId", "")
        if not re.fullmatch(r"[0-9A-Za-z_-]{1,36}", client):
            return error(-1100, "Illegal characters found in parameter 'newClientOrderId'.")
        if (symbol, client) in market:
            return error(-2010, "Duplicate order sent.")
        quantity = Decimal(params["quantity"])
        base, quote, step, minimum = LOT_SIZE[symbol]
        if quantity < Decimal(minimum) or quantity % Decimal(step) != 0:
            return error(-1013, "Filter failure: LOT_SIZE")
        bid, ask = TICKERS[symbol][:2]
        market_price = Decimal(str(ask if side == "BUY" else bid))
        force, price = "GTC", Decimal(0)
        if kind == "LIMIT":
            force = params.get("timeInForce")
            if force not in ("GTC", "IOC", "FOK") or not NUMBER.match(params.get("price", "")):
                return error(-1102, "Mandatory parameter 'price' was not sent, was empty/null, or malformed.")
            price = Decimal(params["price"])
            fills_now = price >= Decimal(str(ask)) if side == "BUY" else price <= Decimal(str(bid))
        else:
            fills_now = True
        executed = quantity if fills_now else Decimal(0)
        cost = (executed * market_price).quantize(Decimal("0.00000001"), ROUND_DOWN)
        base_entry, quote_entry = self.balance(base), self.balance(quote)
        if side == "BUY" and quote_entry[1] < (cost if fills_now else quantity * price):
            return error(-2010, "Account has insufficient balance for requested action.")
        if side == "SELL" and base_entry[1] < quantity:
            return error(-2010, "Account has insufficient balance for requested action.")
        fee = Decimal(0)
        if side == "BUY":
            fee = (executed * FEE).quantize(Decimal("0.00000001"), ROUND_DOWN)
            quote_entry[1] -= cost
            base_entry[1] += executed - fee
        else:
            fee = (cost * FEE).quantize(Decimal("0.00000001"), ROUND_DOWN)
            base_entry[1] -= executed
            quote_entry[1] += cost - fee
        status = "FILLED" if fills_now else ("NEW" if force == "GTC" else "EXPIRED")
        order = {"symbol": symbol, "orderId": len(market) + 1000, "orderListId": -1, "clientOrderId": client,
                 "transactTime": int(time.time() * 1000), "price": amount(price),
                 "origQty": amount(quantity), "executedQty": amount(executed),
                 "cummulativeQuoteQty": amount(cost), "status": status,
                 "timeInForce": force, "type": kind, "side": side}
        market[(symbol, client)] = order
        fills = [{"price": amount(market_price), "qty": amount(executed), "commission": amount(fee),
                  "commissionAsset": base if side == "BUY" else quote, "tradeId": len(market)}] if executed else []
        return 200, dict(order, fills=fills)

    def find(self, params):
        return self.server.market.get((params.get("symbol"), params.get("origClientOrderId")))

    def query_order(self, params):
        order = self.find(params)
        return (200, order) if order else error(-2013, "Order does not exist.")

    def cancel_order(self, params):
        order = self.find(params)
        if not order or order["status"] != "NEW":
            return error(-2011, "Unknown order sent.")
        order["status"] = "CANCELED"
        return 200, dict(order, origClientOrderId=order["clientOrderId"])


def main():
    parser = fake_service.service_arguments()
    parser.add_argument("--api-key", required=True)
    parser.add_argument("--secret", required=True)
    parser.add_argument("--slow")
    parser.add_argument("--balances")
    parser.add_argument("--keys-reversed", action="store_true")
    parser.add_argument("--clock-offset", type=float, default=0)
    parser.add_argument("--control")
    parser.add_argument("--order-fault")
    args = parser.parse_args()

    server = fake_service.https_server(Handler, args.cert, args.key)
    server.api_key = args.api_key
    server.secret = args.secret.encode()
    server.market = {}
    server.max_requests = args.max_requests
    server.served = 0
    server.slow = args.slow
    server.slow_seconds = args.slow_seconds
    server.log_file = args.log
    server.balances = [[a, Decimal(f), Decimal(l)] for a, f, l in BALANCES]
    if args.balances:
        server.balances = [[a, Decimal(f), Decimal(0)] for a, f in
                           (item.split(":") for item in args.balances.split(","))]
    server.keys_reversed = args.keys_reversed
    server.clock_offset = args.clock_offset
    server.control = args.control
    server.gone = False
    server.orders_seen = 0
    server.fault = None
    if args.order_fault:
        kind, number = args.order_fault.split(":")
        server.fault = (kind, int(number))

    fake_service.serve_bounded(server, args.port_file, args.max_seconds)


if __name__ == "__main__":
    main()
