-- The rank panel's request: the all-time top 100.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.body = "gameType=Vornaline&deviceID=bench-query&rankType=Total&queryStartIndex=1&queryCount=100"
