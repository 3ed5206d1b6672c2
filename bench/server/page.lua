-- A page that starts 50 rows from the end of the all-time board: PAGE_START is the board's size - 49.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.body = "gameType=Vornaline&deviceID=bench-page&rankType=Total&queryStartIndex=" .. os.getenv("PAGE_START") ..
  "&queryCount=100"
