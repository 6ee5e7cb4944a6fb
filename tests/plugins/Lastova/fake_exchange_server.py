#!/usr/bin/env python3
"""A fake crypto exchange REST service for the tests of the Lastova plug-in.

Usage: fake_exchange_server.py PORT_FILE --cert PEM --key PEM --api-key KEY
       --secret SECRET [--max-requests N] [--max-seconds S]
       [--slow-seconds S] [--slow PATH_PART] [--log FILE]

Listens on 127.0.0.1 only (HTTPS with the given certificate), writes its port
to PORT_FILE, serves at most --max-requests requests and ends by itself after
--max-seconds. It checks what the real service would: on signed requests the
API-key header, the receive window and time stamp against its own clock,
and the HMAC-SHA256 signature recomputed over the raw query before
"&signature="; the parameters of every request. It serves account balances
(BTC listed twice), book tickers, compact klines made from their open time
(see kline), market and limit orders with fills, order query and cancel.
Requests whose path contains the --slow part are answered after
--slow-seconds. Every request is appended to --log as a JSON line: method,
path with query, the API-key header, status.
"""
import argparse
import hashlib
import hmac
import json
import os
import re
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

# symbol: bid, ask, bid quantity, ask quantity
TICKERS = {
    "BTCUSDT": (43250.5, 43251.0, 1.25, 0.75),
    "ETHBTC": (0.05210, 0.05212, 12.0, 8.0),
    "XRPUSDT": (0.52, 0.5210, 1000.0, 500.0),
}
BALANCES = [("BTC", "0.50000000", "0.10000000"), ("USDT", "10000.00000000", "0.00000000"),
            ("ETH", "3.00000000", "0.00000000"), ("BTC", "0.25000000", "0.00000000")]
INTERVALS = {"1m": 60, "5m": 300, "15m": 900, "30m": 1800, "1h": 3600, "1d": 86400}
NUMBER = re.compile(r"\d+(\.\d+)?$")


def kline(open_ms, seconds):
    """The compact kline that opens at open_ms: open, high, low, close and
    volume follow from the index of the interval."""
    index = open_ms // 1000 // seconds
    base = 40000 + (index % 100) * 10
    return [open_ms, "%.8f" % base, "%.8f" % (base + 50), "%.8f" % (base - 40), "%.8f" % (base + 20),
            "%.8f" % (1 + index % 7), open_ms + seconds * 1000 - 1, "0", 10, "0", "0", "0"]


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
        if server.slow and server.slow in parts.path:
            time.sleep(server.slow_seconds)
        with server.lock:
            status, body = self.route(method, parts.path, parts.query)
        if server.log_file:
            with server.lock, open(server.log_file, "a") as f:
                f.write(json.dumps({"method": method, "path": self.path, "key": self.headers.get("X-MBX-APIKEY"),
                                    "status": status}) + "\n")
        data = json.dumps(body, separators=(",", ":")).encode()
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
            start = int(params["startTime"])
            end = int(params["endTime"])
        except (KeyError, ValueError):
            return error(-1100, "Illegal characters found in a parameter.")
        if not 1 <= limit <= 1000 or end < start:
            return error(-1100, "Illegal characters found in a parameter.")
        step = seconds * 1000
        first = -(-start // step) * step
        lines = []
        t = first
        while t <= end and len(lines) < limit:
            lines.append(kline(t, seconds))
            t += step
        return 200, lines

    def account(self):
        return {"makerCommission": 10, "takerCommission": 10, "canTrade": True, "accountType": "SPOT",
                "balances": [{"asset": a, "free": f, "locked": l} for a, f, l in BALANCES]}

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
        quantity = float(params["quantity"])
        bid, ask = TICKERS[symbol][:2]
        market_price = ask if side == "BUY" else bid
        force, price = "GTC", 0.0
        if kind == "LIMIT":
            force = params.get("timeInForce")
            if force not in ("GTC", "IOC", "FOK") or not NUMBER.match(params.get("price", "")):
                return error(-1102, "Mandatory parameter 'price' was not sent, was empty/null, or malformed.")
            price = float(params["price"])
            fills_now = price >= ask if side == "BUY" else price <= bid
        else:
            fills_now = True
        if quantity <= 0:
            return error(-1013, "Filter failure: LOT_SIZE")
        executed = quantity if fills_now else 0.0
        status = "FILLED" if fills_now else ("NEW" if force == "GTC" else "EXPIRED")
        order = {"symbol": symbol, "orderId": len(market) + 1000, "orderListId": -1, "clientOrderId": client,
                 "transactTime": int(time.time() * 1000), "price": "%.8f" % price,
                 "origQty": "%.8f" % quantity, "executedQty": "%.8f" % executed,
                 "cummulativeQuoteQty": "%.8f" % (executed * market_price), "status": status,
                 "timeInForce": force, "type": kind, "side": side}
        market[(symbol, client)] = order
        fills = [{"price": "%.8f" % market_price, "qty": "%.8f" % executed, "commission": "%.8f" % (executed * 0.001),
                  "commissionAsset": "BNB", "tradeId": len(market)}] if executed else []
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
    parser = argparse.ArgumentParser()
    parser.add_argument("port_file")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--api-key", required=True)
    parser.add_argument("--secret", required=True)
    parser.add_argument("--max-requests", type=int, default=100)
    parser.add_argument("--max-seconds", type=float, default=60)
    parser.add_argument("--slow-seconds", type=float, default=3)
    parser.add_argument("--slow")
    parser.add_argument("--log")
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.lock = threading.Lock()
    server.api_key = args.api_key
    server.secret = args.secret.encode()
    server.market = {}
    server.max_requests = args.max_requests
    server.served = 0
    server.slow = args.slow
    server.slow_seconds = args.slow_seconds
    server.log_file = args.log

    # Ends by itself: a timer stops the process after --max-seconds.
    timer = threading.Timer(args.max_seconds, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    with open(args.port_file + ".part", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(args.port_file + ".part", args.port_file)
    server.serve_forever(poll_interval=0.1)


if __name__ == "__main__":
    main()
